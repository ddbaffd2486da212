// VEMOEDIT, the game editor: the sysop sees which games exist, opens one by
// number, and retypes the fields of one of its slots.
//
// The editor reads a game record without a lock and takes the record's lock
// only to save, never while it waits for a key. The save reads the record
// again under the lock: if the slot being edited changed meanwhile (a node
// saved a move into it, a detective joined into it), nothing is written and
// the sysop is told so; otherwise that one slot is replaced, every other
// record stays as it is now on disk, and the file is replaced atomically.
// A game being filled keeps its number of records (or grows to the slot
// edited, when that lies beyond): it is never padded to six. Scores are
// stored as typed, not recomputed.
//
// A game record that is no whole game record (a slot numbered out of
// order, more than six records, stray bytes at the end, a name longer than
// 24) is shown with what is wrong, and written back whole only when the
// sysop answers J: the door lists such a game in light red and never plays
// it, and VEMOKILL never deletes it, until then.
#pragma once

#include <string>
#include <string_view>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace edit {

/// The editor's main loop, until the sysop enters game number 0, and its
/// closing screen.
void RunGameEditor(doorkit::Door& door);

/// The 34 bytes of slot `number` (1-6) in a game record's bytes; empty when
/// the record holds no whole record for it.
std::string_view SlotRecord(std::string_view record, int number);

/// A game record's bytes with slot `number` replaced by `slot`, written as
/// slot `number`. Every other whole record stays byte for byte; a slot
/// beyond the end is added, with cleared slots carrying their numbers in
/// between; a trailing partial record is left out.
std::string WithSlot(std::string_view record, int number, const games::GameSlot& slot);

/// A damaged game record's bytes written back whole: its first six whole
/// records, each numbered by its place and its name cut to 24 characters;
/// records beyond the sixth and stray bytes after the last whole record
/// are left out. Every other byte stays as it was. Empty when the record
/// holds no whole record.
std::string WrittenBackWhole(std::string_view record);

}  // namespace edit
