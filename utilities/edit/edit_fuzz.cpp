// Fuzz target: VEMOEDIT on the sysop's console, the sysop's typed input
// into each of its prompts and fields (game number, slot, name, move, town,
// tickets, score, the write-back question), over a game record from the
// input: whole, or as it comes (damaged).
//
// Checks: a whole record stays whole; a slot the editor changed holds its
// old name, or a beginning of it followed by capitals and blanks, a move of at most 26 and a
// town from 1 to 189; a damaged record is either left as it was or written
// back whole exactly as WrittenBackWhole makes it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "games/gamerecord.h"
#include "utilities/edit/edit.h"

using doorkit::testing::ScriptedLine;
using doorkit::testing::WriteBytes;

namespace {

games::GameSlot SlotAt(const std::string& record, size_t k) {
  return games::UnpackSlot(reinterpret_cast<const uint8_t*>(record.data()) + k * games::kSlotSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-edit-fuzz") || size < 1 || size > 2048) return 0;
  // The first byte: how many slots (0-7), whether they are made a whole
  // record, and up to 3 stray bytes; then the slots' bytes, then the keys.
  const size_t slots = data[0] & 7;
  const bool make_whole = data[0] & 8;
  const size_t stray = (data[0] >> 4) & 3;
  std::string record(reinterpret_cast<const char*>(data) + 1,
                     std::min(size - 1, slots * games::kSlotSize + stray));
  record.resize(slots * games::kSlotSize + stray, '\0');
  if (make_whole) {
    record.resize(std::min<size_t>(slots, games::kSlots) * games::kSlotSize);
    for (size_t k = 0; k * games::kSlotSize < record.size(); ++k) {
      record[k * games::kSlotSize + games::kSlotNumberAt] = static_cast<char>(k + 1);
      char& length = record[k * games::kSlotSize + games::kSlotNameLengthAt];
      length = static_cast<char>(static_cast<uint8_t>(length) % (games::kNameLength + 1));
    }
  }
  size_t pos = std::min(size, 1 + slots * games::kSlotSize + stray);
  const games::GameFiles files = games::FilesOf(1);
  WriteBytes(files.dat, record);
  static const bool books = [&] {  // the editor only reads the record
    WriteBytes(files.log, "Fahrtenbuch\r\n");
    WriteBytes(files.msg, "Messagebuch\r\n");
    WriteBytes(files.tim, " ");
    return true;
  }();
  (void)books;
  const bool whole = games::IsWholeGameRecord(record);

  // The keys: bursts of bytes and silences of up to 1.27 s. A few prompts'
  // worth: every game number typed draws the overview anew.
  if (size - pos > 160) return 0;
  auto shared = doorkit::testing::ScriptFromBytes(data, size, pos);
  doorkit::testing::FakeClock clock;
  doorkit::testing::FakeRandom random;
  doorkit::CallInfo info;
  info.minutes_left = 1440;
  // The editor's keys are the same on any line; a line that takes the
  // bytes as written spares drawing the whole screen at every key.
  info.ansi = false;
  {
    doorkit::Door door(std::make_unique<ScriptedLine>(shared, &clock), clock, random, info);
    try {
      edit::RunGameEditor(door);
    } catch (const doorkit::EndProgram&) {
      // The script is used up: the sysop's terminal is gone.
    }
  }

  const std::string now = doorkit::ReadWholeFile(files.dat).value_or("");
  if (!whole) {
    if (now != record && now != edit::WrittenBackWhole(record)) std::abort();
    return 0;
  }
  if (!games::IsWholeGameRecord(now)) std::abort();
  const std::string capitals = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t k = 0; k < now.size() / games::kSlotSize; ++k) {
    if ((k + 1) * games::kSlotSize <= record.size() &&
        now.compare(k * games::kSlotSize, games::kSlotSize, record, k * games::kSlotSize, games::kSlotSize) == 0)
      continue;
    const games::GameSlot slot = SlotAt(now, k);
    games::GameSlot cleared;  // put between when a slot beyond the end was edited
    cleared.slot = static_cast<uint8_t>(k + 1);
    if (slot == cleared) continue;
    // The name: its old bytes left alone, or what the sysop typed after
    // keeping (or backspacing to) a beginning of the old name as shown.
    const std::string old = (k + 1) * games::kSlotSize <= record.size() ? SlotAt(record, k).name : "";
    if (slot.name != old) {
      const std::string shown = doorkit::BlankControls(old);
      size_t kept = 0;
      while (kept < slot.name.size() && kept < shown.size() && slot.name[kept] == shown[kept]) ++kept;
      if (slot.name.find_first_not_of(capitals, kept) != std::string::npos) std::abort();
    }
    if (slot.move > games::kGameOverMove || slot.town < 1 || slot.town > screens::kTownCount) std::abort();
  }
  return 0;
}
