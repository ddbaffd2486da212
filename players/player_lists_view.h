// The two player rankings on the caller's screen: the ten best players of a
// role by average score, and the caller's own line below them.
#pragma once

#include "players/player_lists.h"

namespace doorkit {
class Door;
}

namespace players {

/// Draws the list of `role` over the screen that is showing: total, ten rows,
/// the caller's line on row 21.
void DrawPlayerList(doorkit::Door& door, const PlayerSession& session, Role role);

/// Menu key U: screen "top10mys", the Mr. X list over it, then a key.
void ShowMysList(doorkit::Door& door, const PlayerSession& session);
/// Menu key D: screen "top10det", the detective list over it, then a key.
void ShowDetList(doorkit::Door& door, const PlayerSession& session);

}  // namespace players
