// Turn control, reveal moves, exchange, prize bands and final scores.
#include "play/rules.h"

namespace play {
namespace {

constexpr int kRevealMoves[] = {3, 8, 13, 18, 23, 25};
constexpr int kMaxTickets = 255;

}  // namespace

// Filling and over are answered before the slot is looked at, so a spectator gets them too. The
// range check then keeps slot 0 away from the lookup in the last line.
Turn TurnOf(const games::Game& game, int slot) {
  const int mr_x = game.Slot(1).move;
  if (mr_x == 0 && game.player_count < games::kSlots) return Turn::kFilling;
  if (game.Over()) return Turn::kOver;
  if (slot < 1 || slot > games::kSlots) return Turn::kSpectator;
  if (slot == 1) {
    // One detective behind is enough to hold Mr. X: at moves 4, 4, 3, 4, 4, 4 slot 3 stops him.
    for (int k = 2; k <= games::kSlots; ++k)
      if (game.Slot(k).move < mr_x) return Turn::kDetectivesBehind;
    return mr_x == kLastMove ? Turn::kEscape : Turn::kTravel;
  }
  return game.Slot(slot).move < mr_x ? Turn::kTravel : Turn::kMrXFirst;
}

// The game-over mark is not in the list, so the maps stop showing him to others once a game has
// ended.
bool ShownOnMaps(int mr_x_move) {
  for (int move : kRevealMoves)
    if (move == mr_x_move) return true;
  return false;
}

bool ShownOnGameScreen(int mr_x_move) { return ShownOnMaps(mr_x_move) || mr_x_move == games::kGameOverMove; }

const Exchange* ExchangeFor(int key) {
  for (const Exchange& exchange : kExchanges)
    if (exchange.key == key) return &exchange;
  return nullptr;
}

ExchangeResult ApplyExchange(games::GameSlot& slot, const Exchange& exchange) {
  for (std::size_t k = 0; k < screens::kTicketKinds; ++k)
    if (slot.tickets[k] < exchange.give[k]) return ExchangeResult::kLacking;
  // The sum runs in int, so 252 bus tickets plus 4 gives 256 and is refused instead of wrapping to
  // 0. Both checks cover all kinds before the first count is written.
  for (std::size_t k = 0; k < screens::kTicketKinds; ++k)
    if (slot.tickets[k] - exchange.give[k] + exchange.get[k] > kMaxTickets) return ExchangeResult::kFull;
  for (std::size_t k = 0; k < screens::kTicketKinds; ++k)
    slot.tickets[k] = static_cast<uint8_t>(slot.tickets[k] - exchange.give[k] + exchange.get[k]);
  return ExchangeResult::kDone;
}

Prize PrizeOf(int n) {
  // The upper bounds are inclusive and tested in rising order, so 5000 is still the position and
  // 5001 falls through to the ship.
  if (n <= 5000) return Prize::kPosition;
  if (n <= 15000) return Prize::kShip;
  if (n <= 30000) return Prize::kPlane;
  if (n <= 50000) return Prize::kTrain;
  return Prize::kNothing;
}

void PayPrize(games::GameSlot& slot, Prize prize) {
  screens::TicketKind kind = screens::TicketKind::kBus;
  switch (prize) {
    case Prize::kShip: kind = screens::TicketKind::kShip; break;
    case Prize::kPlane: kind = screens::TicketKind::kPlane; break;
    case Prize::kTrain: kind = screens::TicketKind::kTrain; break;
    case Prize::kPosition:
    case Prize::kNothing: break;
  }
  uint8_t& count = slot.Tickets(kind);
  if (count < kMaxTickets) ++count;
}

void ScoreEnding(games::Game& game, Ending ending, int concerned) {
  for (int k = 1; k <= games::kSlots; ++k) {
    int score = games::SlotScore(k, game.Slot(k));
    if (ending == Ending::kEscape) {
      if (k == 1) score += 1000;
    } else {
      score += k == 1 ? -1000 : 500;
      if (k > 1 && k == concerned) score += 500;
    }
    game.Slot(k).score = static_cast<int16_t>(score);
  }
  // Marked last: the scores above are worked out while the slots still hold the move numbers
  // played.
  for (games::GameSlot& slot : game.slots) slot.move = games::kGameOverMove;
}

}  // namespace play
