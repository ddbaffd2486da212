// The best lists on the caller's screen: a game's results entered with
// what the caller is told about it, and the lists shown (menu key A). The
// files themselves are players/best_lists.h.
#pragma once

#include <array>
#include <vector>

#include "players/best_lists.h"

namespace doorkit {
class Door;
}

namespace players {

/// Enters results into a list; any failure shows the list's two-line
/// message at the cursor.
void EnterResults(doorkit::Door& door, BestList list, const std::vector<SlotResult>& results);

/// Shows what EnterResults shows at the cursor for an update of `list`
/// that went as `outcome` (nothing for kDone).
void ReportUpdate(doorkit::Door& door, BestList list, UpdateOutcome outcome);

/// Game end: Mr. X (slot 1) into VEMOFANG.MYS, then the detectives (slots 2
/// to 6, in slot order) into VEMOFANG.DET.
void EnterBestLists(doorkit::Door& door, const std::array<SlotResult, 6>& slots);

/// Menu key A: clears the screen, shows "bestlist", writes both lists over
/// it and waits for a key.
void ShowBestLists(doorkit::Door& door);

}  // namespace players
