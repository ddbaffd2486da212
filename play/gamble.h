// The gamble: a bus ticket staked on five reels ("gambler").
#pragma once

#include <string>
#include <string_view>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace play {

/// The three rows of a reel's digit 0-9, four characters each (CP437).
std::string_view DigitGlyphRow(int digit, int row);

/// The travel menu's key G for the caller in `slot`. The reels' digits,
/// the stake, the prize and the logbook's line are stored before the first
/// reel is shown.
void Gamble(doorkit::Door& door, const games::Game& game, int slot, const std::string& caller_name);

}  // namespace play
