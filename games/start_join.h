// Starting a game (main-menu key N) and joining one (key M).
#pragma once

#include <string>

namespace doorkit {
class Door;
}

namespace games {

/// The sysop's limits from the configuration.
struct Limits {
  int max_games = 0;         // MAXGAMES: games that exist at once
  int max_init = 0;          // MAXINIT: games the caller started (is Mr. X in)
  int max_games_player = 0;  // MAXGAMESPLAYER: games the caller has a slot in
};

/// The caller starts a new game as Mr. X: the lowest free number gets its
/// four files. Refused when a limit is reached or all 80 numbers are used.
/// Ends with a wait for a key.
void StartGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits);

/// The caller chooses a game by number and joins it as the next detective.
/// Ends with a wait for a key, except when the game does not exist.
void JoinGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits);

}  // namespace games
