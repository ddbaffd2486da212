// Fuzz target: the two player lists and the best lists drawn over a player
// file and list files made of arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "doorkit/kit/door.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "players/best_lists.h"
#include "players/best_lists_view.h"
#include "players/player_file.h"
#include "players/player_lists.h"
#include "players/player_lists_view.h"

using doorkit::testing::WriteBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-lists-fuzz")) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteBytes(players::kPlayerFileName, bytes);
  WriteBytes(players::kMysListName, bytes.substr(0, size / 2));
  WriteBytes(players::kDetListName, bytes.substr(size / 2));

  doorkit::testing::DoorHarness h;
  for (int i = 0; i < 3; ++i) h.Type("x");  // a key for each list
  doorkit::Door& door = h.door();
  players::PlayerSession session;
  session.caller_name = "Hans Meier";
  session.position = static_cast<int>(size % 7);
  players::ShowMysList(door, session);
  players::ShowDetList(door, session);
  players::ShowBestLists(door);
  if (door.Row() < 1 || door.Row() > 25 || door.Column() < 1 || door.Column() > 80) std::abort();
  return 0;
}
