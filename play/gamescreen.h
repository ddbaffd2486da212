// The game screen of one open game.
#pragma once

#include <string>

namespace doorkit {
class Door;
}

namespace play {

/// The text colour of each slot wherever the players of a game are listed.
inline constexpr int kPlayerColours[7] = {0, 0, 4, 14, 2, 1, 6};  // index = slot

/// Shows game `game_number` and acts on the caller's keys until Q. Reloads
/// the game from disk on every pass.
void GameScreen(doorkit::Door& door, const std::string& caller_name, int game_number);

}  // namespace play
