/*
 * Checks the rules of play on games and slots built in memory, with no files and no terminal. Most
 * tests walk a table of cases, each giving a starting state and the expected answer, and stream
 * the case into the failure message so that a broken row can be found. The values sit on both
 * sides of each limit, such as 5000 and 5001 or 251 and 252, because that is where a changed
 * comparison shows first. Turn control and the final scores share one helper that builds the game;
 * the ticket tests need only a single slot.
 */
#include "play/rules.h"

#include <gtest/gtest.h>

namespace play {
namespace {

/// A game of `players` slots with the given move numbers (slot 1 first; the
/// last one given counts for the rest).
games::Game GameOf(int players, std::vector<int> moves) {
  games::Game game;
  game.player_count = players;
  for (int k = 1; k <= games::kSlots; ++k) {
    games::GameSlot& slot = game.Slot(k);
    slot.slot = static_cast<uint8_t>(k);
    if (k <= players) slot.name = "Spieler " + std::to_string(k);
    // The index stops at the last element: {4, 4, 3, 4} gives slots 5 and 6 the fourth value, 4,
    // and {25} puts all six slots at 25. The list must hold at least one number.
    slot.move = static_cast<int8_t>(moves[std::min<std::size_t>(k - 1, moves.size() - 1)]);
  }
  return game;
}

// The expected turn hangs on the player count, the six move numbers and the asking slot. Several
// rows ask about the same position from different slots, so that one side waits exactly where the
// other may move.
TEST(TurnControl, WhoMayMove) {
  struct Case {
    const char* what;
    int players;
    std::vector<int> moves;
    int slot;
    Turn turn;
  } cases[] = {
      {"five players: still filling, for everyone", 5, {0}, 1, Turn::kFilling},
      {"five players, a spectator", 5, {0}, 0, Turn::kFilling},
      {"six players: Mr. X moves first", 6, {0}, 1, Turn::kTravel},
      {"six players: a detective waits for him", 6, {0}, 3, Turn::kMrXFirst},
      {"a detective behind Mr. X moves", 6, {4, 4, 3, 4}, 3, Turn::kTravel},
      {"Mr. X waits for him", 6, {4, 4, 3, 4}, 1, Turn::kDetectivesBehind},
      {"a detective equal to Mr. X waits", 6, {4, 4, 3, 4}, 2, Turn::kMrXFirst},
      {"Mr. X at 25 with a detective at 24 waits", 6, {25, 25, 25, 25, 25, 24}, 1, Turn::kDetectivesBehind},
      {"that detective may still move", 6, {25, 25, 25, 25, 25, 24}, 6, Turn::kTravel},
      {"Mr. X at 25 with every detective at 25 escapes", 6, {25}, 1, Turn::kEscape},
      {"Mr. X at 24 with every detective at 24 makes his last move", 6, {24}, 1, Turn::kTravel},
      {"over", 6, {26}, 1, Turn::kOver},
      {"over, for a spectator too", 6, {26}, 0, Turn::kOver},
      {"a spectator in a running game", 6, {3}, 0, Turn::kSpectator},
  };
  for (const Case& c : cases) EXPECT_EQ(TurnOf(GameOf(c.players, c.moves), c.slot), c.turn) << c.what;
}

TEST(RevealMoves, GameScreenAlsoAfterTheEndMapsAndMoveTableNot) {
  for (int move = 0; move <= 26; ++move) {
    // The reveal moves are spelled out again instead of shared with the rules, so a change to the
    // list there fails here. The loop also covers 0, before his first move, and 26, the only
    // number on which the two functions differ.
    const bool reveal = move == 3 || move == 8 || move == 13 || move == 18 || move == 23 || move == 25;
    EXPECT_EQ(ShownOnMaps(move), reveal) << move;
    EXPECT_EQ(ShownOnGameScreen(move), reveal || move == 26) << move;
  }
}

TEST(Exchange, RatesRefusalsAndTheCeilingOf255) {
  constexpr ExchangeResult kDone = ExchangeResult::kDone, kLacking = ExchangeResult::kLacking;
  constexpr ExchangeResult kFull = ExchangeResult::kFull;
  struct Case {
    char key;
    std::array<uint8_t, 4> before;
    ExchangeResult result;
    std::array<uint8_t, 4> after;
  } cases[] = {
      {'A', {2, 0, 0, 0}, kDone, {0, 0, 0, 1}},     {'A', {1, 5, 5, 5}, kLacking, {1, 5, 5, 5}},
      {'B', {1, 0, 0, 0}, kDone, {0, 0, 4, 0}},     {'B', {0, 9, 12, 0}, kLacking, {0, 9, 12, 0}},
      {'C', {3, 1, 0, 0}, kDone, {2, 3, 0, 0}},     {'C', {0, 9, 12, 0}, kLacking, {0, 9, 12, 0}},
      {'D', {0, 1, 0, 0}, kDone, {0, 0, 2, 0}},     {'D', {4, 0, 12, 0}, kLacking, {4, 0, 12, 0}},
      {'E', {0, 0, 0, 1}, kDone, {2, 0, 0, 0}},     {'E', {4, 9, 12, 0}, kLacking, {4, 9, 12, 0}},
      // A count would pass 255: refused, not wrapped; what is lacking is told first.
      {'B', {1, 0, 252, 0}, kFull, {1, 0, 252, 0}}, {'B', {1, 0, 251, 0}, kDone, {0, 0, 255, 0}},
      {'E', {254, 0, 0, 1}, kFull, {254, 0, 0, 1}}, {'A', {2, 0, 0, 255}, kFull, {2, 0, 0, 255}},
      {'C', {1, 254, 0, 0}, kFull, {1, 254, 0, 0}}, {'D', {0, 1, 254, 0}, kFull, {0, 1, 254, 0}},
      {'B', {0, 0, 253, 0}, kLacking, {0, 0, 253, 0}},
  };
  for (const Case& c : cases) {
    games::GameSlot slot;
    slot.tickets = c.before;
    const Exchange* exchange = ExchangeFor(c.key);
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(ApplyExchange(slot, *exchange), c.result) << c.key;
    // Compared after refusals as well: there the expected counts equal the starting ones, which
    // proves that a refused exchange changes no ticket at all.
    EXPECT_EQ(slot.tickets, c.after) << c.key;
  }
  // A key outside the table gives a null pointer, which callers have to test before they use the
  // exchange.
  EXPECT_EQ(ExchangeFor('Q'), nullptr);
}

TEST(Gamble, PrizeBandBoundaries) {
  // Both ends of each band are listed, so moving a limit by one in either direction breaks a row.
  const std::pair<int, Prize> cases[] = {
      {0, Prize::kPosition},  {5000, Prize::kPosition}, {5001, Prize::kShip},    {15000, Prize::kShip},
      {15001, Prize::kPlane}, {30000, Prize::kPlane},   {30001, Prize::kTrain},  {50000, Prize::kTrain},
      {50001, Prize::kNothing}, {99999, Prize::kNothing},
  };
  for (const auto& [n, prize] : cases) EXPECT_EQ(PrizeOf(n), prize) << n;

  // The position and nothing give the stake back; a count at 255 stays.
  const std::pair<Prize, std::array<uint8_t, 4>> paid[] = {
      {Prize::kPosition, {1, 1, 1, 1}}, {Prize::kShip, {1, 1, 0, 2}}, {Prize::kPlane, {2, 1, 0, 1}},
      {Prize::kTrain, {1, 2, 0, 1}},    {Prize::kNothing, {1, 1, 1, 1}},
  };
  for (const auto& [prize, after] : paid) {
    games::GameSlot slot;
    // The bus count starts at 0, so a returned stake shows as 1 there, while a won ticket raises
    // its own kind and leaves the bus at 0.
    slot.tickets = {1, 1, 0, 1};  // the stake already taken
    PayPrize(slot, prize);
    EXPECT_EQ(slot.tickets, after) << static_cast<int>(prize);
  }
  games::GameSlot full;
  full.tickets = {255, 0, 0, 0};
  // A further ticket at 255 would wrap the 8-bit count to 0 if the ceiling were not kept.
  PayPrize(full, Prize::kPlane);
  EXPECT_EQ(full.Tickets(screens::TicketKind::kPlane), 255);
}

TEST(GameEnd, FinalScoresAndTheGameOverMark) {
  struct Case {
    const char* what;
    Ending ending;
    int concerned;
    // Worked from the rows: Mr. X's formula value is 300, so losing gives 300 - 1000 = -700 and
    // escaping 300 + 1000 = 1300. A detective's is 1330, which becomes 1830 with the shared 500
    // and 2330 with the second 500 for the one concerned. On an escape the detectives keep 1330.
    std::array<int16_t, 6> scores;
  } cases[] = {
      // Mr. X after 3 moves without tickets; the detectives after 3 moves with 4, 9, 12, 0.
      {"capture", Ending::kCapture, 4, {-700, 1830, 1830, 2330, 1830, 1830}},
      {"surrender", Ending::kSurrender, 2, {-700, 2330, 1830, 1830, 1830, 1830}},
      {"escape", Ending::kEscape, 0, {1300, 1330, 1330, 1330, 1330, 1330}},
  };
  for (const Case& c : cases) {
    // Built anew for each case, because scoring overwrites the move numbers with 26 and a second
    // ending would no longer start from move 3.
    games::Game game = GameOf(6, {3});
    for (int k = 2; k <= 6; ++k) game.Slot(k).tickets = {4, 9, 12, 0};
    ScoreEnding(game, c.ending, c.concerned);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(game.Slot(k).score, c.scores[static_cast<std::size_t>(k - 1)]) << c.what << " slot " << k;
      EXPECT_EQ(game.Slot(k).move, 26) << c.what;
    }
  }
}

}  // namespace
}  // namespace play
