// Bytes sent and CPU time of the game screen: one pass of it (drawn first,
// and drawn again on the same line with nothing changed) and one regional
// map, in ANSI and AVATAR, with the built screen files, and the seconds
// those bytes take at 2400 and 9600 bit/s (8N1, ten bits a byte). Figures
// only.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/six_players.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/line_figures.h"
#include "doorkit/testing/work_dir.h"
#include "screens/display_codes.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "play/gamescreen.h"
#include "play/maps.h"
#include "players/best_lists.h"
#include "players/player_file.h"

namespace {

namespace fs = std::filesystem;

/// A working directory with a running game 1 of six (Mr. X's first move
/// not made yet), a player file and empty best lists; gone at the end.
class Installation {
 public:
  Installation() : dir_("vemo-play-bench") {
    games::Game game = bench::SixPlayerGame(1, 6);
    games::RescoredRecordBytes(game);  // scores the six, as a save does
    bench::WriteBegunGame(game);
    bench::WritePlayerFile(0);
    bench::WriteEmptyBestLists();
  }

 private:
  doorkit::testing::TempWorkDir dir_;
};

doorkit::CallInfo Info() {
  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.program_dir = std::string(VEMO_BINARY_DIR) + "/door/";
  return info;
}

using doorkit::testing::LineCounters;

/// A door on a scripted line showing the game screen through the display codes.
class Screen {
 public:
  explicit Screen(bool avatar) : h_(Info()) {
    h_.door().SetTextFilter(&codes_);
    h_.door().SetDisplayMode(avatar ? ".AVT" : ".ANS", false);
  }
  ~Screen() { h_.door().SetTextFilter(nullptr); }
  /// The game screen of game 1 for `caller` with these keys; the bytes it sent.
  std::size_t Show(const std::string& caller, const std::vector<std::string>& keys) {
    const std::size_t before = h_.sent().size();
    for (const std::string& k : keys) h_.Type(k);
    try {
      play::GameScreen(h_.door(), caller, 1);  // its frame goes at its wait for the key
    } catch (const doorkit::CallEnded&) {
    }
    return h_.sent().size() - before;
  }

 private:
  doorkit::testing::DoorHarness h_;
  screens::DisplayCodes codes_;
};

/// One pass: the record read, the screen file and the game drawn, the key Q.
void BM_GameScreenPass(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  Installation install;
  Screen screen(avatar);
  const std::size_t first = screen.Show("Eva Hai", {"Q"});
  const std::size_t again = screen.Show("Eva Hai", {"Q"});
  for (auto _ : state) screen.Show("Eva Hai", {"Q"});
  LineCounters(state, "full_", first);
  LineCounters(state, "again_", again);
  state.SetLabel(avatar ? "AVATAR" : "ANSI");
}
BENCHMARK(BM_GameScreenPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MapView(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  Installation install;
  games::Game game;
  games::Load(game, 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    doorkit::testing::DoorHarness h(Info());
    h.door().SetDisplayMode(avatar ? ".AVT" : ".ANS", false);
    play::ShowMap(h.door(), game, "Otto Wal", 1);  // Mr. X and Eva on map 1
    h.door().Flush();
    bytes = h.sent().size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(avatar ? "AVATAR" : "ANSI");
}
BENCHMARK(BM_MapView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole game, every call from the graphics question to the goodbye, is
// BM_LineWholeGame (bench/line_bench.cpp).

}  // namespace
