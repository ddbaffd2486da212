// Fuzz target: the main screen's listing, the counts of the limits and the
// opening of games over game records made of arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "doorkit/kit/door.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/fuzz_dir.h"
#include "games/directory.h"
#include "games/directory_view.h"

using doorkit::testing::WriteBytes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!doorkit::testing::InOwnTempDir("vemo-listing-fuzz") || size == 0) return 0;
  for (int n = 1; n <= 4; ++n) std::filesystem::remove(games::FilesOf(n).dat);

  // The first byte: how many games; the rest cut into that many records.
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int games_made = data[0] % 4 + 1;
  const size_t piece = rest.size() / static_cast<size_t>(games_made) + 1;
  for (int n = 1; n <= games_made; ++n) {
    const games::GameFiles files = games::FilesOf(n);
    WriteBytes(files.dat, rest.substr(std::min(rest.size(), piece * static_cast<size_t>(n - 1)), piece));
    WriteBytes(files.log, "Fahrtenbuch\r\n");
    WriteBytes(files.msg, "Messagebuch\r\n");
    WriteBytes(files.tim, " ");
  }
  // A caller named like the first bytes of the first record's name.
  const std::string caller(rest.substr(std::min<size_t>(rest.size(), 2), 10));

  doorkit::testing::DoorHarness h;
  doorkit::Door& door = h.door();
  const games::ListingResults drawn = games::DrawGameList(door, caller);
  const games::ListingResults counted = games::CountGames(caller);
  if (drawn.games_listed != games_made || counted.games_listed != games_made) std::abort();
  if (drawn.callers_games != counted.callers_games || counted.callers_games > games_made ||
      counted.callers_games_as_mr_x > counted.callers_games)
    std::abort();
  for (int n = 1; n <= games_made; ++n) {
    if (auto game = games::OpenGame(door, n)) {
      if (game->damaged || game->player_count < 1 || game->player_count > games::kSlots) std::abort();
    }
  }
  if (games::NewGameNumber() != games_made + 1) std::abort();
  return 0;
}
