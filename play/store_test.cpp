/*
 * Drives StoreMove, StoreEscape, StoreExchange and StoreGamble against real game files and reads
 * the files back to see what each step left there. Tests edit the fixture's game_ in memory, put
 * it on disk with WriteGame, make one change through the store and compare OnDisk, the logbook,
 * the travel record or the player data with worked values. A change that must not happen is
 * checked by comparing AllFiles before and after. Failed writes come from a hook in the file
 * layer, and the last test races threads to show that the record's lock lets each move through
 * once.
 */
#include "play/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "games/textfile.h"
#include "play/test_support.h"

namespace play {
namespace {

using doorkit::operator""_cp;
using screens::TicketKind;
using testing::kNow;

// Mr. X starts in town 15 at move 1 and the detectives at move 0, so it is the detectives' turn
// until a test says otherwise. game_ is the test's own copy: the store changes the files, not
// game_, so it also serves as the "before" value in comparisons.
class StoreTest : public testing::SixPlayers {
 protected:
  // Takes move number and town from game_ at the moment of the call, as a caller's screen would.
  // Changing game_ afterwards makes the choice stale, which is how the refusal cases are built.
  // asked and surrender_to stay empty, so a Mr. X choice made here passes only if no detective
  // stands in the destination.
  MoveChoice Choice(int slot, TicketKind kind, int destination) const {
    const games::GameSlot& s = game_.Slot(slot);
    MoveChoice choice;
    choice.slot = slot;
    choice.name = s.name;
    choice.move = s.move;
    choice.from = s.town;
    choice.kind = kind;
    choice.destination = destination;
    return choice;
  }
  /// All detectives at Mr. X's move number: his turn.
  void DetectivesCaughtUp() {
    // Equal move numbers give Mr. X the turn. Both the memory copy and the files change, so a
    // Choice made afterwards still matches the record.
    for (int k = 2; k <= 6; ++k) game_.Slot(k).move = game_.Slot(1).move;
    WriteGame();
  }
  // Splits with the same limit of 255 as StoreGamble's once-only check, so back() is the line that
  // check would compare.
  static std::vector<std::string> Lines(const std::string& file) { return games::SplitTextLines(ReadFile(file), 255); }
};

TEST_F(StoreTest, ADetectivesTicketPassesToMrXAndHisLineIsLogged) {
  const StepResult result = StoreMove(1, Choice(3, TicketKind::kBus, 25), kNow);
  ASSERT_EQ(result.outcome, Outcome::kMoved);
  const games::Game game = OnDisk();
  EXPECT_EQ(game.Slot(3).town, 25);
  EXPECT_EQ(game.Slot(3).move, 1);
  EXPECT_EQ(game.Slot(3).tickets, (std::array<uint8_t, 4>{4, 9, 11, 0}));
  // Mr. X had 11 bus tickets; the one the detective spent makes 12.
  EXPECT_EQ(game.Slot(1).tickets, (std::array<uint8_t, 4>{4, 7, 12, 2}));
  // An ordinary move is stored with fresh scores for the whole record. Mr. X's must follow too,
  // since he gained a ticket without moving.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(game.Slot(k).score, games::SlotScore(k, game.Slot(k))) << k;
  EXPECT_EQ(ReadFile("GAME0001.LOG"), "Fahrtenbuch\r\nUwe Ast benutzt am 14.3.2026 ein Busticket nach Braunschweig.\r\n");
  // A detective's move leaves the travel record alone.
  EXPECT_EQ(ReadFile("GAME0001.TIM"), " " + games::TravelBlockText(1, TicketKind::kBus, 15, kNow));
}

TEST_F(StoreTest, MrXsMoveSpendsHisTicketAndWritesItsBlockAndLines) {
  DetectivesCaughtUp();
  const std::string before = ReadFile("GAME0001.TIM");
  // An impossible choice during his own turn gives kChanged, not kRefused. It writes nothing, so
  // the bus move below still starts from move 1 and the text saved in `before`.
  ASSERT_EQ(StoreMove(1, Choice(1, TicketKind::kShip, 16), kNow).outcome, Outcome::kChanged);  // no ferry in 15
  ASSERT_EQ(StoreMove(1, Choice(1, TicketKind::kBus, 16), kNow).outcome, Outcome::kMoved);
  const games::Game game = OnDisk();
  EXPECT_EQ(game.Slot(1).tickets, (std::array<uint8_t, 4>{4, 7, 10, 2}));
  EXPECT_EQ(game.Slot(1).move, 2);
  EXPECT_EQ(game.Slot(1).town, 16);
  // The block carries the number of the move just made (2, counted up before the text is built)
  // and the town reached. Numbers are written without leading zeros.
  EXPECT_EQ(ReadFile("GAME0001.TIM"), before + "2\r\nBUS\r\n16\r\n14\r\n3\r\n2026\r\n18\r\n7\r\n6\r\n");
  // The logbook names the ticket but not the town, since all players can read it; only the travel
  // record holds 16.
  EXPECT_EQ(ReadFile("GAME0001.LOG"), "Fahrtenbuch\r\n" + games::RuleLine() +
                                          "\r\nZUG NR. 2 des Unbekannten - Er benutzte am 14.3.2026 ein Busticket\r\n" +
                                          games::RuleLine() + "\r\n");
}

TEST_F(StoreTest, AMoveNoLongerAllowedIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    // Applied to game_ after the choice was made and before the store runs, standing in for a step
    // from another node.
    std::function<void(games::Game&)> meanwhile;  // what another node did since the choice
    MoveChoice choice;
    Outcome outcome;
    Turn turn;
  };
  // Eva Hai stands in 14, but asked is empty. The store finds a detective there whom Mr. X was not
  // asked about, so the lists differ.
  MoveChoice asked_none = Choice(1, TicketKind::kBus, 14);
  const Case cases[] = {
      {"the detective moved on another node", [](games::Game& g) { g.Slot(3).move = 1; },
       Choice(3, TicketKind::kBus, 25), Outcome::kRefused, Turn::kMrXFirst},
      {"Mr. X moved on another node", [](games::Game& g) { g.Slot(1).move = 2; },
       Choice(1, TicketKind::kBus, 16), Outcome::kRefused, Turn::kDetectivesBehind},
      {"the game ended meanwhile", [](games::Game& g) { for (auto& s : g.slots) s.move = 26; },
       Choice(3, TicketKind::kBus, 25), Outcome::kRefused, Turn::kOver},
      {"his ticket was taken", [](games::Game& g) { g.Slot(3).Tickets(TicketKind::kBus) = 0; },
       Choice(3, TicketKind::kBus, 25), Outcome::kChanged, Turn::kTravel},
      {"he stands elsewhere", [](games::Game& g) { g.Slot(3).town = 25; }, Choice(3, TicketKind::kBus, 25),
       Outcome::kChanged, Turn::kTravel},
      {"a destination not listed", [](games::Game&) {}, Choice(3, TicketKind::kBus, 16), Outcome::kChanged,
       Turn::kTravel},
      {"a detective in Mr. X's destination he was not asked about", [](games::Game&) {}, asked_none,
       Outcome::kChanged, Turn::kTravel},
      {"his name is no longer in the slot", [](games::Game& g) { g.Slot(3).name = "Jemand"; },
       Choice(3, TicketKind::kBus, 25), Outcome::kRefused, Turn::kSpectator},
  };
  // The choices were all built from the starting game, so each pass resets to it before the other
  // node's change is laid on top. Mr. X's cases need the detectives caught up first; otherwise
  // turn control would refuse them before the tested check is reached.
  for (const Case& c : cases) {
    Reset();
    if (c.choice.slot == 1) DetectivesCaughtUp();
    c.meanwhile(game_);
    WriteGame();
    const std::string files = AllFiles();
    const StepResult result = StoreMove(1, c.choice, kNow);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    // StoreMove fills `turn` only when it refuses. With kChanged it keeps its default, so a
    // comparison would prove nothing.
    if (c.outcome == Outcome::kRefused) {
      EXPECT_EQ(result.turn, c.turn) << c.what;
    }
    EXPECT_EQ(AllFiles(), files) << c.what;
  }
}

TEST_F(StoreTest, ACaptureStoresTheWholeEndBeforeAnyScreen) {
  // Eva Hai goes by bus from Bremen to Buxtehude, where Mr. X stands.
  const StepResult result = StoreMove(1, Choice(2, TicketKind::kBus, 15), kNow);
  ASSERT_EQ(result.outcome, Outcome::kCaught);
  const games::Game game = OnDisk();
  // Mr. X after one move with 4, 7, 12, 2: 100 + 80 + 70 + 60 + 60 = 370, less 1000 for being
  // caught. Eva Hai after one move with 4, 9, 11, 0: 1250 - 50 + 80 + 90 + 55 = 1425, plus 1000
  // for the capture. The others have not moved and hold 12 bus tickets: 1480, plus 500 each.
  const std::array<int16_t, 6> scores = {370 - 1000, 1425 + 1000, 1480 + 500, 1480 + 500, 1480 + 500, 1480 + 500};
  for (int k = 1; k <= 6; ++k) {
    // A finished game has 26 in each slot, whatever the real move was. The scores above still
    // count the real moves, so they must be worked out before 26 is set.
    EXPECT_EQ(game.Slot(k).move, 26) << k;
    EXPECT_EQ(game.Slot(k).score, scores[static_cast<std::size_t>(k - 1)]) << k;
  }
  EXPECT_EQ(game.Slot(2).town, 15);
  EXPECT_EQ(game.Slot(1).town, 15);
  EXPECT_EQ(game.Slot(1).Tickets(TicketKind::kBus), 12);  // the catching ticket too
  EXPECT_EQ(ReadFile("GAME0001.LOG"), "Fahrtenbuch\r\n"
                                      "Eva Hai benutzt am 14.3.2026 ein Busticket nach Buxtehude.\r\n"
                                      "Eva Hai entlarvt den Unbekannten ** Otto Wal **\r\n"
                                      "am 14.3.2026 um 18:7 Uhr in Buxtehude.\r\n" +
                                          games::RuleLine() + "\r\nGAME OVER\r\n");
  // After a first game the count is 1 and the other four figures all equal that game's score.
  EXPECT_EQ(PlayerNamed("Otto Wal").mrx, (players::RoleStats{1, -630, -630, -630, -630}));
  EXPECT_EQ(PlayerNamed("Eva Hai").detective, (players::RoleStats{1, 2425, 2425, 2425, 2425}));
  EXPECT_EQ(PlayerNamed("Lea Eck").detective.sum, 1980);
  const auto mys = players::ParseBestList(ReadFile("VEMOFANG.MYS"));
  EXPECT_EQ(mys[0], (players::BestListEntry{"Otto Wal", "-630"}));
  const auto det = players::ParseBestList(ReadFile("VEMOFANG.DET"));
  // Slot order: the earlier of equal scores stays ahead.
  const char* order[] = {"Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(det[static_cast<std::size_t>(i)].name, order[i]) << i;
  // kDone rather than kCreated: the list file was already there when the result was entered.
  EXPECT_EQ(result.lists.mr_x, players::UpdateOutcome::kDone);
  // The same move again, from a second node: the game is over, nothing counts twice.
  const std::string files = AllFiles();
  // Turn control is asked before the choice is compared with the record, so the answer is kOver
  // and not kChanged.
  EXPECT_EQ(StoreMove(1, Choice(2, TicketKind::kBus, 15), kNow).turn, Turn::kOver);
  EXPECT_EQ(AllFiles(), files);
}

TEST_F(StoreTest, ALogbookThatIsALinkIsRefusedAndTheStepStoresNothing) {
  // A link is never written through: a step that would append to it is in
  // none of the files, and the caller is told which file is refused.
  WriteFile("elsewhere.txt", "");
  std::filesystem::remove("GAME0001.LOG");
  std::filesystem::create_symlink("elsewhere.txt", "GAME0001.LOG");
  const std::string record = ReadFile("GAME0001.DAT");
  // This move would be a capture, the step that touches the most files, so record, logbook and
  // result notes must all stay out together.
  const StepResult result = StoreMove(1, Choice(2, TicketKind::kBus, 15), kNow);
  EXPECT_EQ(result.outcome, Outcome::kNotSaved);
  EXPECT_EQ(result.refused, "GAME0001.LOG");
  EXPECT_EQ(ReadFile("GAME0001.DAT"), record);
  // The results travel as notes inside the refused step, so no game is counted for her.
  EXPECT_EQ(PlayerNamed("Eva Hai").detective.games, 0);
  EXPECT_EQ(ReadFile("elsewhere.txt"), "");
}

TEST_F(StoreTest, SurrenderToTheSecondOfTwoDetectivesInTheDestination) {
  game_.Slot(3).town = 16;
  game_.Slot(4).town = 16;
  DetectivesCaughtUp();
  MoveChoice choice = Choice(1, TicketKind::kBus, 16);
  // Must list the detectives in slot order, exactly as the store finds them, and must contain
  // surrender_to; otherwise the answer is kChanged.
  choice.asked = {3, 4};
  choice.surrender_to = 4;
  ASSERT_EQ(StoreMove(1, choice, kNow).outcome, Outcome::kSurrendered);
  const games::Game game = OnDisk();
  EXPECT_EQ(game.Slot(1).town, 15);  // he gives himself up where he stands
  // Still 11: a surrender is stored before any ticket is taken or move counted.
  EXPECT_EQ(game.Slot(1).Tickets(TicketKind::kBus), 11);
  // Detectives after one move with 4, 9, 12, 0: 1430.
  EXPECT_EQ(game.Slot(1).score, 365 - 1000);
  // Only the detective he chose gets 1000. The other one in the same town gets 500, like those
  // elsewhere.
  EXPECT_EQ(game.Slot(3).score, 1430 + 500);
  EXPECT_EQ(game.Slot(4).score, 1430 + 1000);
  EXPECT_EQ(ReadFile("GAME0001.LOG"), "Fahrtenbuch\r\n" + games::RuleLine() + "\r\n" +
                                          std::string("Otto Wal fährt nach Hamburg.\r\n"_cp) +
                                          "Otto Wal ergibt sich am 14.3.2026 um 18:7 Uhr in Hamburg.\r\n" +
                                          games::RuleLine() + "\r\nGAME OVER\r\n");
  EXPECT_EQ(PlayerNamed("Ina Bach").detective.sum, 2430);
}

TEST_F(StoreTest, EscapeOnlyOnMrXsTurnAfterHis25thMove) {
  for (auto& s : game_.slots) s.move = 25;
  game_.Slot(6).move = 24;
  WriteGame();
  // One detective at move 24 is enough to hold back the escape.
  EXPECT_EQ(StoreEscape(1, "Otto Wal", kNow).turn, Turn::kDetectivesBehind);
  game_.Slot(6).move = 25;
  WriteGame();
  // StoreEscape looks for the name in slot 1. Eva Hai sits in slot 2, so she counts as a spectator
  // and is refused although the turn is right.
  EXPECT_EQ(StoreEscape(1, "Eva Hai", kNow).outcome, Outcome::kRefused);  // only Mr. X escapes
  ASSERT_EQ(StoreEscape(1, "Otto Wal", kNow).outcome, Outcome::kEscaped);
  const games::Game game = OnDisk();
  // 25 moves at 100, then 4, 7, 11 and 2 tickets at 20, 10, 5 and 30, plus 1000 for the escape.
  EXPECT_EQ(game.Slot(1).score, 2500 + 80 + 70 + 55 + 60 + 1000);
  // 25 moves at 50 use up the 1250 a detective starts with. What remains is 230 for his tickets,
  // with no bonus.
  EXPECT_EQ(game.Slot(2).score, 1250 - 1250 + 230);
  EXPECT_EQ(ReadFile("GAME0001.LOG"), "Fahrtenbuch\r\n" + games::EscapeLines("Otto Wal", kNow));
  EXPECT_EQ(PlayerNamed("Otto Wal").mrx.games, 1);
  EXPECT_EQ(StoreEscape(1, "Otto Wal", kNow).turn, Turn::kOver);
  EXPECT_EQ(PlayerNamed("Otto Wal").mrx.games, 1);
}

TEST_F(StoreTest, ExchangeOnlyDuringTheTurn) {
  ASSERT_EQ(StoreExchange(1, 3, "Uwe Ast", *ExchangeFor('B')).outcome, Outcome::kExchanged);
  // One ticket of the first kind becomes four bus tickets: 4 to 3 and 12 to 16. At 20 and 5 points
  // the score stays 1480.
  EXPECT_EQ(OnDisk().Slot(3).tickets, (std::array<uint8_t, 4>{3, 9, 16, 0}));
  EXPECT_EQ(OnDisk().Slot(3).score, games::SlotScore(3, OnDisk().Slot(3)));
  EXPECT_EQ(StoreExchange(1, 3, "Uwe Ast", *ExchangeFor('E')).outcome, Outcome::kLacking);
  // Turn control comes before the ticket check, so Mr. X learns that the detectives are behind,
  // whatever he holds.
  EXPECT_EQ(StoreExchange(1, 1, "Otto Wal", *ExchangeFor('B')).turn, Turn::kDetectivesBehind);
  EXPECT_EQ(OnDisk().Slot(1).tickets, game_.Slot(1).tickets);
}

// A test seam: the first rewrite of a data file fails as a full disk does.
std::atomic<bool> g_fail_next_rewrite{false};
// Fails at step 0 only, and exchange clears the flag, so one arming gives one failure and the
// fixture's own writes go through. The step is tested first so that a later step cannot use up the
// flag.
void FailOnce(int step) {
  if (step == 0 && g_fail_next_rewrite.exchange(false)) doorkit::ThrowIoError(ENOSPC, true, "test: disk full");
}

// The hook stays installed for the whole test and does nothing until the flag is set, which
// happens just before each change under test.
TEST_F(StoreTest, ARecordThatCannotBeWrittenStoresNothingElse) {
  doorkit::SetRewriteStepHook(FailOnce);
  struct Case {
    const char* what;
    std::function<Outcome()> change;
  } cases[] = {
      {"a detective's move", [] { return StoreMove(1, MoveChoice{3, "Uwe Ast", 0, 24, TicketKind::kBus, 25, {}, 0}, kNow).outcome; }},
      {"a capture", [] { return StoreMove(1, MoveChoice{2, "Eva Hai", 0, 14, TicketKind::kBus, 15, {}, 0}, kNow).outcome; }},
      {"an exchange", [] { return StoreExchange(1, 3, "Uwe Ast", *ExchangeFor('B')).outcome; }},
      {"a gamble", [] {
         // Turns the gamble's own result type into an Outcome so that it fits the table. Anything
         // but kNotSaved becomes kMoved, which fails the check.
         doorkit::testing::FakeRandom random({0, 0, 0, 0, 0});
         return StoreGamble(1, 3, "Uwe Ast", random).kind == GambleResult::Kind::kNotSaved ? Outcome::kNotSaved
                                                                                   : Outcome::kMoved;
       }},
  };
  // No reset between cases: each one must leave the files as it found them, so the next still
  // starts from the same game.
  for (const Case& c : cases) {
    const std::string files = AllFiles();
    g_fail_next_rewrite = true;
    EXPECT_EQ(c.change(), Outcome::kNotSaved) << c.what;
    EXPECT_EQ(AllFiles(), files) << c.what;
  }
  // Mr. X's move and escape: no travel-record block, no logbook line, no statistics.
  DetectivesCaughtUp();
  const std::string files = AllFiles();
  g_fail_next_rewrite = true;
  const StepResult result = StoreMove(1, Choice(1, TicketKind::kBus, 16), kNow);
  EXPECT_EQ(result.outcome, Outcome::kNotSaved);
  // The error's own text must reach the caller, since `failure` is what goes to the log.
  EXPECT_NE(result.failure.find("disk full"), std::string::npos);
  EXPECT_EQ(AllFiles(), files);
  // Sets up the escape turn. The flag was used up by the move above, so this write succeeds.
  for (auto& s : game_.slots) s.move = 25;
  WriteGame();
  const std::string before_escape = AllFiles();
  g_fail_next_rewrite = true;
  EXPECT_EQ(StoreEscape(1, "Otto Wal", kNow).outcome, Outcome::kNotSaved);
  EXPECT_EQ(AllFiles(), before_escape);
  // The hook outlives the test object, so it has to be taken out here or it would stay in place
  // for later tests.
  doorkit::SetRewriteStepHook(nullptr);
  // An interrupted rewrite may leave its temporary file behind.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (doorkit::IsTemporaryName(entry.path().filename().string())) std::filesystem::remove(entry.path());
}

// ---- the gamble ---------------------------------------------------------------

TEST_F(StoreTest, TheGambleIsDecidedAndPaidBeforeItIsShown) {
  doorkit::testing::FakeRandom random({0, 5, 0, 0, 1});
  const GambleResult gamble = StoreGamble(1, 3, "Uwe Ast", random);
  ASSERT_EQ(gamble.kind, GambleResult::Kind::kPlayed);
  EXPECT_EQ(gamble.digits, (std::array<int, 5>{0, 5, 0, 0, 1}));
  // The digits are read from the ten-thousands down: 0, 5, 50, 500, 5001.
  EXPECT_EQ(gamble.number, 5001);
  EXPECT_EQ(gamble.prize, Prize::kShip);
  // One bus ticket staked (12 to 11) and one ship ticket won (0 to 1).
  EXPECT_EQ(OnDisk().Slot(3).tickets, (std::array<uint8_t, 4>{4, 9, 11, 1}));
  EXPECT_EQ(Lines("GAME0001.LOG").back(), "Uwe Ast versuchte sein Glueck im Gewinnspiel.");
  // Once per logbook entry: again at once is refused and costs nothing.
  const std::string files = AllFiles();
  // Refused before a digit is drawn, so the random source is not advanced.
  EXPECT_EQ(StoreGamble(1, 3, "Uwe Ast", random).kind, GambleResult::Kind::kOnce);
  EXPECT_EQ(AllFiles(), files);
  // Another detective's gamble is another entry: 00000 shows Mr. X's town.
  const GambleResult other = StoreGamble(1, 4, "Ina Bach", random);
  EXPECT_EQ(other.prize, Prize::kPosition);
  EXPECT_EQ(other.mr_x_town, 15);
  // Still 12 bus tickets: with this prize the stake comes back.
  EXPECT_EQ(OnDisk().Slot(4).tickets, (std::array<uint8_t, 4>{4, 9, 12, 0}));
  // Only the last logbook line counts. Ina Bach's gamble now stands there, so Uwe Ast may play
  // again.
  EXPECT_EQ(StoreGamble(1, 3, "Uwe Ast", random).kind, GambleResult::Kind::kPlayed);
}

TEST_F(StoreTest, GambleRefusalsInTheirOrderCostNothing) {
  doorkit::testing::FakeRandom random;
  game_.Slot(1).Tickets(TicketKind::kBus) = 0;
  game_.Slot(3).Tickets(TicketKind::kBus) = 0;
  WriteGame();
  const std::string files = AllFiles();
  // He has no bus ticket and it is not his turn either, yet the answer is kMrX: that check comes
  // before both.
  EXPECT_EQ(StoreGamble(1, 1, "Otto Wal", random).kind, GambleResult::Kind::kMrX);  // before his tickets
  EXPECT_EQ(StoreGamble(1, 3, "Uwe Ast", random).kind, GambleResult::Kind::kNoBusTicket);
  EXPECT_EQ(AllFiles(), files);
  // Without a logbook the once-only rule cannot hold: no stake.
  std::filesystem::remove("GAME0001.LOG");
  // Ina Bach still has tickets and the turn, so the missing logbook is the only thing left to stop
  // her.
  EXPECT_EQ(StoreGamble(1, 4, "Ina Bach", random).kind, GambleResult::Kind::kNoLogbook);
  EXPECT_EQ(OnDisk().Slot(4).tickets, game_.Slot(4).tickets);
}

// ---- several nodes at once ------------------------------------------------------

// Every caller plays on two nodes, each node trying the same move at the
// same moment: every move lands exactly once, and the logbook and the
// travel record tell the game the record holds.
TEST_F(StoreTest, TwoNodesPerPlayerMovingAtOnceLandEveryMoveOnce) {
  // Mr. X shuttles between 15 and 16, the detectives between 24 and 25
  // (all five there; nobody meets Mr. X), with tickets enough.
  game_.Slot(1) = testing::Slot(1, 0, 15, {0, 0, 100, 0});
  // The detectives pass 125 tickets to Mr. X in all. The starting counts keep him under the
  // ceiling of 255, where a passed ticket would no longer show.
  for (int k = 2; k <= 6; ++k) game_.Slot(k) = testing::Slot(k, 0, 24, {0, 0, 200, 0});
  WriteGame();
  WriteFile("GAME0001.TIM", " ");
  // Runs the same move on two threads and returns how many were stored. The loser reads the record
  // again under the lock, finds the turn gone and is refused.
  auto race = [](const std::function<Outcome()>& move) {
    std::atomic<int> moved{0};
    std::thread nodes[2];
    for (auto& node : nodes) node = std::thread([&] { moved += move() == Outcome::kMoved; });
    for (auto& node : nodes) node.join();
    return moved.load();
  };
  for (int round = 0; round < 25; ++round) {
    const int mr_x_to = round % 2 == 0 ? 16 : 15;
    EXPECT_EQ(race([&] {
                // The towns 15 and 16 add up to 31, so 31 - mr_x_to is the town he leaves. `round`
                // is also his move number, since each round stores one move for each player.
                return StoreMove(1, MoveChoice{1, "Otto Wal", round, 31 - mr_x_to, TicketKind::kBus, mr_x_to, {}, 0},
                                 kNow)
                    .outcome;
              }),
              1)
        << "round " << round;
    std::atomic<int> moved{0};
    std::vector<std::thread> nodes;
    const int to = round % 2 == 0 ? 25 : 24;
    // Ten threads at once, two for each detective. Detectives may move in any order within a
    // round, so one move for each must land: 5.
    for (int k = 2; k <= 6; ++k)
      for (int node = 0; node < 2; ++node)
        nodes.emplace_back([&, k] {
          // 24 + 25 = 49 gives the town he leaves. k is captured by value because the loop goes on
          // while the thread runs.
          moved += StoreMove(1, MoveChoice{k, testing::kNames[k - 1], round, 49 - to, TicketKind::kBus, to, {}, 0},
                             kNow)
                       .outcome == Outcome::kMoved;
        });
    for (auto& node : nodes) node.join();
    EXPECT_EQ(moved, 5) << "round " << round;
  }
  const games::Game game = OnDisk();
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(game.Slot(k).move, 25) << k;
  // 25 tickets spent and 5 detectives times 25 moves gained: 200. A lost or doubled move would
  // shift this sum.
  EXPECT_EQ(game.Slot(1).Tickets(TicketKind::kBus), 100 - 25 + 125);
  const auto blocks = games::ParseTravelRecord(ReadFile("GAME0001.TIM"));
  ASSERT_EQ(blocks.size(), 25u);
  for (int move = 1; move <= 25; ++move) {
    // The file begins with a single space, which ends up in front of the first block's move
    // number.
    EXPECT_EQ(blocks[static_cast<std::size_t>(move - 1)][0], (move == 1 ? " " : "") + std::to_string(move));
    // He leaves 15 on his first move, so odd moves end in 16 and even ones in 15.
    EXPECT_EQ(blocks[static_cast<std::size_t>(move - 1)][2], move % 2 == 1 ? "16" : "15");
  }
  const std::vector<std::string> log = Lines("GAME0001.LOG");
  int mr_x_lines = 0, detective_lines = 0;
  for (const std::string& line : log) {
    mr_x_lines += line.rfind("ZUG NR. ", 0) == 0;
    // The space after "benutzt" keeps out Mr. X's lines, which say "benutzte".
    detective_lines += line.find(" benutzt am ") != std::string::npos;
  }
  EXPECT_EQ(mr_x_lines, 25);
  EXPECT_EQ(detective_lines, 125);
}

}  // namespace
}  // namespace play
