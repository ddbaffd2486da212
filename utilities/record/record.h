// VEMORECORD, the player-file editor: the sysop pages through every player
// of PLAYERS.DAT, picks one by his place in the file, and retypes his name
// and the eight counted statistics; the two averages follow from them.
//
// The file is read without a lock; its lock is taken only for the save,
// after the sysop's last key. The save reads the file again under the lock:
// if the record being edited changed meanwhile (a game end on some node
// counted for the player), nothing is written and the sysop is told so;
// otherwise that one record is replaced, every other byte stays as it is
// now on disk (players added meanwhile too), and the file is replaced
// atomically. The file may hold any number of players.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "players/player_record.h"

namespace doorkit {
class Door;
}

namespace record {

/// The editor's main loop, until the sysop enters position 0, and its
/// closing screen.
void RunPlayerEditor(doorkit::Door& door);

/// Total divided by games, the fraction dropped (towards zero); 0 when
/// there are no games; kept within the 32-bit range.
int32_t Average(int32_t total, int32_t games);

/// The player file's bytes with the record at `position` (from 1) replaced;
/// every other byte as it was. `position` must lie within the file.
std::string WithRecord(std::string_view file, int position, const players::PlayerRecord& record);

}  // namespace record
