// The rules of play as plain functions over the in-memory game: whose turn
// it is, when Mr. X shows himself, the ticket exchange, the gamble's prize
// bands and the scores at a game's end. Nothing here reads or writes a file
// or talks to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "games/gamerecord.h"

namespace play {

/// The move number all detectives need before Mr. X escapes, and Mr. X's last move.
inline constexpr int kLastMove = 25;

/// What turn control says when a caller asks for his turn (key R).
enum class Turn {
  kFilling,           // fewer than six players and Mr. X has not moved
  kOver,              // the game is over
  kSpectator,         // the caller has no slot
  kDetectivesBehind,  // Mr. X waits for a detective
  kMrXFirst,          // the detective waits for Mr. X
  kTravel,            // the caller may move
  kEscape             // Mr. X's turn after his 25th move: he escapes
};

/// The turn of the caller in `slot` (0: a spectator).
Turn TurnOf(const games::Game& game, int slot);

/// The game screen shows Mr. X's town to the others after his moves 3, 8,
/// 13, 18, 23 and 25 and once the game is over.
bool ShownOnGameScreen(int mr_x_move);
/// The move table and the maps show him after his moves 3, 8, 13, 18, 23, 25.
bool ShownOnMaps(int mr_x_move);

// ---- the ticket exchange ----------------------------------------------------

struct Exchange {
  char key;                                   // 'A' to 'E'
  std::array<int, screens::kTicketKinds> give;  // plane, train, bus, ship
  std::array<int, screens::kTicketKinds> get;
  std::string_view refusal;                   // the caller lacks what it gives
  std::string_view full;                      // a count would pass 255
};
inline constexpr Exchange kExchanges[] = {
    {'A', {2, 0, 0, 0}, {0, 0, 0, 1}, "Du hast keine 2 Flugtickets", "Mehr als 255 Schifftickets gehen nicht"},
    {'B', {1, 0, 0, 0}, {0, 0, 4, 0}, "Du hast keine Flugtickets", "Mehr als 255 Bustickets gehen nicht"},
    {'C', {1, 0, 0, 0}, {0, 2, 0, 0}, "Du hast keine Flugtickets", "Mehr als 255 Bahntickets gehen nicht"},
    {'D', {0, 1, 0, 0}, {0, 0, 2, 0}, "Du hast keine Bahntickets", "Mehr als 255 Bustickets gehen nicht"},
    {'E', {0, 0, 0, 1}, {2, 0, 0, 0}, "Du hast kein Schiffticket", "Mehr als 255 Flugtickets gehen nicht"},
};
/// The exchange of key 'A' to 'E', or nullptr.
const Exchange* ExchangeFor(int key);

enum class ExchangeResult {
  kDone,
  kLacking,  // the slot lacks what the exchange gives (told first)
  kFull      // a count would pass 255
};
/// Applies `exchange` to the slot's tickets; refused, with the tickets left
/// alone, when the slot lacks what it gives or a count would pass 255.
ExchangeResult ApplyExchange(games::GameSlot& slot, const Exchange& exchange);

// ---- the gamble -------------------------------------------------------------

/// What a number of the five reels wins.
enum class Prize { kPosition, kShip, kPlane, kTrain, kNothing };
/// The prize of N (0 to 99999).
Prize PrizeOf(int n);
/// Adds the prize's ticket to the slot (the bus ticket back for the
/// position and for nothing); a count at 255 stays there.
void PayPrize(games::GameSlot& slot, Prize prize);

// ---- the end of a game ------------------------------------------------------

enum class Ending { kEscape, kCapture, kSurrender };

/// Final scores: every slot's formula value with the bonuses of `ending`
/// (`concerned` is the detective who caught Mr. X or to whom he gave
/// himself up), then the game-over mark: all six move numbers 26.
void ScoreEnding(games::Game& game, Ending ending, int concerned);

}  // namespace play
