// Fuzz target: VEMORECORD on the sysop's console, the sysop's typed input
// into the list's page breaks, the position prompt and each field of a
// player (name, games, highest, lowest and total per role, the key that
// saves), over a player file from the input.
//
// Checks: the file keeps its size (a record is replaced, never added or
// dropped); a record the editor changed keeps its number, holds its old
// name or a beginning of it followed by capitals and blanks, and both
// averages follow from its totals and games.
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
#include "players/player_file.h"
#include "players/player_record.h"
#include "utilities/record/record.h"

using doorkit::testing::ScriptedLine;
using doorkit::testing::WriteBytes;
using players::kPlayerRecordSize;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-record-fuzz") || size < 1) return 0;
  // The first byte: how many records (0-7, or 25 to reach a page break)
  // and up to 3 stray bytes; then the records' bytes, then the keys.
  const size_t count = (data[0] & 8) ? 25 : (data[0] & 7);
  const size_t stray = (data[0] >> 4) & 3;
  const size_t file_size = count * kPlayerRecordSize + stray;
  std::string file(reinterpret_cast<const char*>(data) + 1, std::min(size - 1, file_size));
  file.resize(file_size, '\0');
  size_t pos = std::min(size, 1 + file_size);
  // A few prompts' worth of keys: every position typed lists the players anew.
  if (size - pos > 200) return 0;
  if (count == 0 && (data[0] & 0x40)) std::remove(players::kPlayerFileName);
  else WriteBytes(players::kPlayerFileName, file);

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
      record::RunPlayerEditor(door);
    } catch (const doorkit::EndProgram&) {
      // The script is used up: the sysop's terminal is gone.
    }
  }

  const auto now = doorkit::ReadWholeFile(players::kPlayerFileName);
  if (!now) return 0;
  if (now->size() != file.size()) std::abort();
  const std::string capitals = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t at = 0; at + kPlayerRecordSize <= now->size(); at += kPlayerRecordSize) {
    const std::string_view before = std::string_view(file).substr(at, kPlayerRecordSize);
    const std::string_view after = std::string_view(*now).substr(at, kPlayerRecordSize);
    if (before == after) continue;
    const players::PlayerRecord old = players::UnpackPlayerRecord(before);
    const players::PlayerRecord edited = players::UnpackPlayerRecord(after);
    if (edited.number != old.number) std::abort();
    if (edited.Name() != old.Name()) {
      const std::string shown = doorkit::BlankControls(old.Name());
      const std::string name = edited.Name();
      size_t kept = 0;
      while (kept < name.size() && kept < shown.size() && name[kept] == shown[kept]) ++kept;
      if (name.find_first_not_of(capitals, kept) != std::string::npos) std::abort();
    }
    for (const players::RoleStats* role : {&edited.mrx, &edited.detective})
      if (role->average != record::Average(role->sum, role->games)) std::abort();
  }
  return 0;
}
