// The game directory: the set of games is whatever game records lie in the
// working directory. Numbering, the overview on the main screen, counting a
// caller's games, and choosing a game by number.
#pragma once

#include <optional>
#include <string>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace games {

/// A game record of this number exists (name matched without regard to case).
bool GameExists(int number);

/// The lowest number 1-80 without a game record; 81 when all are in use.
int NewGameNumber();

/// What a listing found.
struct ListingResults {
  int games_listed = 0;
  int callers_games = 0;        // games with a slot of the caller
  int callers_games_as_mr_x = 0;
  int current_game = 0;         // the last game listed
};

/// Counts the games as the listing does, without drawing.
ListingResults CountGames(const std::string& caller_name);

/// Draws the overview of all games over the main screen: all games (rows
/// 6-9), games waiting for players (rows 10-14 by player count), the
/// caller's games (rows 15-17) and finished games (rows 17-18).
ListingResults DrawGameList(doorkit::Door& door, const std::string& caller_name);

/// Opens game `number` into a fresh in-memory game. When there is no such
/// game, tells the caller "Dieses Spiel gibt es nicht ! " and returns nullopt.
/// Numbers outside 1-80 never name a game.
std::optional<Game> OpenGame(doorkit::Door& door, int number);

/// Asks for a game number at row 19 and opens that game (OpenGame).
std::optional<Game> AskAndOpenGame(doorkit::Door& door);

}  // namespace games
