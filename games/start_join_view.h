// Starting a game (main-menu key N) and joining one (key M): the caller's
// side. What is stored, and how, is games/start_join.h.
#pragma once

#include <string>

#include "games/start_join.h"

namespace doorkit {
class Door;
}

namespace games {

/// The caller starts a new game as Mr. X: the lowest free number gets its
/// four files. Refused when a limit is reached or all 80 numbers are used.
/// Ends with a wait for a key.
void StartGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits);

/// The caller chooses a game by number and joins it as the next detective.
/// Ends with a wait for a key, except when the game does not exist.
void JoinGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits);

}  // namespace games
