// The eight regional maps ("karte1" to "karte8") with the players' markers.
#pragma once

#include <string>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace play {

/// The marker colour of each slot on the maps (blinking, on light grey).
inline constexpr int kMarkerColours[7] = {0, 128, 132, 142, 130, 129, 134};  // index = slot

/// Shows map `map` (1-8) and marks the players: every detective, Mr. X for
/// himself and, for everyone else, after his moves 3, 8, 13, 18, 23 and 25.
/// Markers go in slot order, so a detective in Mr. X's town hides him.
void ShowMap(doorkit::Door& door, const games::Game& game, const std::string& caller_name, int map);

/// Key K: the map of the caller's own town (none for a spectator or town
/// 0), then the map browser: 1-8 show that map, any other letter or digit
/// returns, other keys are ignored.
void BrowseMaps(doorkit::Door& door, const games::Game& game, const std::string& caller_name);

}  // namespace play
