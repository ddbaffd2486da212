// Fuzz target: the game screen and its views over a game record of
// arbitrary slots (names, move numbers, towns, tickets) and a travel record
// of arbitrary text: the screen, the points, the move table or end-game
// table, the maps and a turn are drawn and taken without a fault.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "games/gamerecord.h"
#include "play/gamescreen.h"

using doorkit::testing::WriteBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-gamescreen-fuzz") || size < 2) return 0;

  // The first byte: how many slots and which of them calls; then the
  // slots (each made a whole record: its number, a name of at most 24),
  // then the travel record.
  const int slots = data[0] % games::kSlots + 1;
  const int caller_slot = (data[0] >> 3) % (games::kSlots + 1);  // 0: a spectator
  std::string record(reinterpret_cast<const char*>(data) + 1,
                     std::min<size_t>(size - 1, games::kSlotSize * static_cast<size_t>(slots)));
  record.resize(games::kSlotSize * static_cast<size_t>(slots), '\0');
  for (int k = 0; k < slots; ++k) {
    record[games::kSlotSize * static_cast<size_t>(k) + games::kSlotNumberAt] = static_cast<char>(k + 1);
    char& length = record[games::kSlotSize * static_cast<size_t>(k) + games::kSlotNameLengthAt];
    length = static_cast<char>(static_cast<uint8_t>(length) % (games::kNameLength + 1));
  }
  const size_t used = std::min(size, 1 + record.size());
  const games::GameFiles files = games::FilesOf(1);
  WriteBytes(files.dat, record);
  WriteBytes(files.tim, std::string_view(reinterpret_cast<const char*>(data) + used, size - used));
  WriteBytes(files.log, "Fahrtenbuch\r\n");
  WriteBytes(files.msg, "Messagebuch\r\n");

  games::Game game;
  games::ParseGameRecord(record, game);
  const std::string caller = caller_slot == 0 ? "Niemand" : game.Slot(caller_slot).name;

  // The keys one at a time; then the caller hangs up.
  doorkit::testing::DoorHarness h;
  for (const char* key : {"P", "x", "Z", "x", "K", "3", "8", "q", "1", "x", "8", "x", "R", "3", "13\r", "x", "x",
                          "x", "x", "Q"})
    h.Type(key);
  try {
    play::GameScreen(h.door(), caller, 1);
  } catch (const doorkit::CallEnded&) {
  }
  return 0;
}
