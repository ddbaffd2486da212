// What goes on the line now that only what changes is sent: a main-screen
// and a game-screen pass drawn in full (a fresh terminal) and again over
// themselves (nothing changed), the start-up scan of 500 players, and the
// renderer's CPU time. `written` is what a kit that sends every byte as
// the door writes it would send. Figures only; run the release build:
//
//     cmake -S . -B build-r -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEMO_TESTS=OFF
//     cmake --build build-r --target door_bench && build-r/bench/door_bench --benchmark_filter=Diff
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/six_players.h"
#include "doorkit/base/errors.h"
#include "doorkit/terminal/frame.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/work_dir.h"
#include "screens/display_codes.h"
#include "games/directory.h"
#include "games/directory_view.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "play/gamescreen.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "players/player_file_view.h"
#include "players/player_lists.h"
#include "players/player_lists_view.h"

namespace {

namespace fs = std::filesystem;

using bench::kNames;

/// A working directory with twelve games (running, waiting for players,
/// finished) and a player file of 500 and the six; gone at the end.
class Installation {
 public:
  Installation() : dir_("vemo-diff-bench") {
    for (int number = 1; number <= 12; ++number) {
      games::Game game = bench::SixPlayerGame(number, number % 3 == 0 ? 4 : 6);
      for (int k = 1; k <= game.player_count; ++k) {
        games::GameSlot& s = game.Slot(k);
        s.move = static_cast<int8_t>(number % 4 == 1 ? 26 : game.player_count == 6 ? 1 : 0);
        s.score = games::SlotScore(k, s);
      }
      bench::WriteBegunGame(game);
    }
    bench::WritePlayerFile(500);
    bench::WriteEmptyBestLists();
  }

 private:
  doorkit::testing::TempWorkDir dir_;
};

/// A call's door with the display codes, in ANSI or AVATAR.
struct Call {
  explicit Call(bool avatar) : h(Info()) {
    h.door().SetFrameObserver(nullptr);  // the harness keeps no copies
    h.door().SetWriteObserver(nullptr);
    h.door().SetTextFilter(&codes);
    h.door().SetDisplayMode(avatar ? ".AVT" : ".ANS", false);
  }
  ~Call() { h.door().SetTextFilter(nullptr); }
  static doorkit::CallInfo Info() {
    doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
    info.program_dir = std::string(VEMO_BINARY_DIR) + "/door/";
    info.caller_name = kNames[1];
    return info;
  }
  /// Runs `pass` and flushes: the bytes it sent and wrote; `frames` gets
  /// the bytes of each frame.
  template <typename F>
  std::pair<uint64_t, uint64_t> Measure(F pass, std::vector<uint64_t>& frames, bool waits = false) {
    uint64_t at = h.door().bytes_sent();
    h.door().SetFrameObserver([&](const doorkit::Screen&) {
      frames.push_back(h.door().bytes_sent() - at);
      at = h.door().bytes_sent();
    });
    const auto measured = Measure(pass, waits);
    h.door().SetFrameObserver(nullptr);
    return measured;
  }
  /// Runs `pass` and flushes (a pass that ends at a wait for a key has
  /// sent its frame there): the bytes it sent and wrote.
  template <typename F>
  std::pair<uint64_t, uint64_t> Measure(F pass, bool waits = false) {
    const uint64_t sent = h.door().bytes_sent(), written = h.door().bytes_written();
    pass();
    if (!waits) h.door().Flush();
    return {h.door().bytes_sent() - sent, h.door().bytes_written() - written};
  }
  doorkit::testing::DoorHarness h;
  screens::DisplayCodes codes;
};

void MainScreenPass(doorkit::Door& door) {
  door.ShowGraph("main");
  games::DrawGameList(door, kNames[1]);
}

void GameScreenPass(doorkit::Door& door) {
  try {
    play::GameScreen(door, kNames[1], 1);  // one pass, then Q
  } catch (const doorkit::CallEnded&) {
  }
}

void Report(benchmark::State& state, bool avatar, std::pair<uint64_t, uint64_t> full,
            std::pair<uint64_t, uint64_t> again, uint64_t after_view) {
  state.counters["full"] = static_cast<double>(full.first);
  state.counters["unchanged"] = static_cast<double>(again.first);
  state.counters["unchanged_%"] = 100.0 * static_cast<double>(again.first) / static_cast<double>(full.first);
  state.counters["after_view"] = static_cast<double>(after_view);
  state.counters["written"] = static_cast<double>(again.second);
  state.SetLabel(avatar ? "AVATAR" : "ANSI");
}

// The main screen with its game list, drawn on a fresh terminal, then over
// itself; the time is that of the pass over itself.
void BM_DiffMainScreenPass(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  Installation install;
  Call call(avatar);
  const auto full = call.Measure([&] { MainScreenPass(call.h.door()); });
  std::pair<uint64_t, uint64_t> again;
  for (auto _ : state) again = call.Measure([&] { MainScreenPass(call.h.door()); });
  // Back from the list of the Mr. X players (menu key U).
  call.h.Type(" ");
  players::PlayerSession session;
  session.caller_name = kNames[1];
  players::ShowMysList(call.h.door(), session);
  const auto after_view = call.Measure([&] { MainScreenPass(call.h.door()); });
  Report(state, avatar, full, again, after_view.first);
}
BENCHMARK(BM_DiffMainScreenPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The game screen of a running game, a pass on a fresh terminal, then a
// pass over itself (the caller left it with Q and came back).
void BM_DiffGameScreenPass(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  Installation install;
  Call call(avatar);
  call.h.Type("Q");
  const auto full = call.Measure([&] { GameScreenPass(call.h.door()); }, true);
  std::pair<uint64_t, uint64_t> again;
  for (auto _ : state) {
    state.PauseTiming();
    call.h.Type("Q");
    state.ResumeTiming();
    again = call.Measure([&] { GameScreenPass(call.h.door()); }, true);
  }
  // The points view (key P) and back: the last frame is the pass.
  for (const char* k : {"P", " ", "Q"}) call.h.Type(k);
  std::vector<uint64_t> frames;
  call.Measure([&] { GameScreenPass(call.h.door()); }, frames, true);
  Report(state, avatar, full, again, frames.empty() ? 0 : frames.back());
}
BENCHMARK(BM_DiffGameScreenPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The start-up scan of 506 players: one counter line per player, each over
// the last; sent when the next screen clears it.
void BM_DiffStartupScan(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  Installation install;
  std::pair<uint64_t, uint64_t> scan;
  for (auto _ : state) {
    Call call(avatar);
    call.h.door().Flush();  // the call's first frame
    players::PlayerSession session;
    scan = call.Measure([&] {
      players::ScanAtStartup(call.h.door(), kNames[1], session);
      call.h.door().ClearScreen();  // as the sweep does next
    });
  }
  state.counters["sent"] = static_cast<double>(scan.first);
  state.counters["written"] = static_cast<double>(scan.second);
  state.counters["sent_%"] = 100.0 * static_cast<double>(scan.first) / static_cast<double>(scan.second);
  state.SetLabel(avatar ? "AVATAR" : "ANSI");
}
BENCHMARK(BM_DiffStartupScan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The renderer alone: a frame for a full screen of text on a fresh
// terminal, and for the same screen over itself.
void BM_DiffRenderer(benchmark::State& state) {
  const bool unchanged = state.range(0) != 0;
  doorkit::Screen screen;
  for (int r = 1; r <= 24; ++r) {
    screen.Feed("\x1b[" + std::to_string(r) + "H\x1b[" + std::to_string(30 + r % 8) + "m");
    for (int c = 0; c < 80; ++c) screen.Feed(std::string(1, static_cast<char>('a' + (r * c) % 26)));
  }
  doorkit::FrameRenderer r(false);
  size_t bytes = 0;
  if (unchanged) {
    const doorkit::Frame f = r.Render(screen);
    r.Sent(f.bytes, f.cuts.back());
  }
  for (auto _ : state) {
    const doorkit::Frame f = r.Render(screen);
    bytes = f.bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel(unchanged ? "unchanged" : "full");
}
BENCHMARK(BM_DiffRenderer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
