// How long the player file and best-list operations take on large files:
// a game end's statistics update, a ranking, a best-list entry.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "doorkit/testing/fakes.h"
#include "doorkit/testing/work_dir.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "players/player_lists.h"
#include "players/player_lists_view.h"

namespace players {
namespace {

// Runs the benchmark in a fresh working directory holding `count` players.
class PlayersDir {
 public:
  // The member dir_ is set up before this body runs, so the relative file name below already
  // refers to the fresh directory.
  explicit PlayersDir(int count) : dir_("players_bench") {
    std::vector<PlayerRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      records[static_cast<size_t>(i)].number = static_cast<int16_t>(i + 1);
      records[static_cast<size_t>(i)].SetName("Spieler " + std::to_string(i));
      // 37 and 1000 share no factor, so each run of 1000 players takes every average from 0 to 999
      // once, out of order, and the ranking has exchanges to make.
      records[static_cast<size_t>(i)].mrx.average = (i * 37) % 1000;
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before any timing starts.
    std::ofstream("PLAYERS.DAT", std::ios::binary) << SerializePlayerFile(records);
  }

 private:
  doorkit::testing::TempWorkDir dir_;
};

void BM_UpdateStatistics(benchmark::State& state) {
  PlayersDir dir(static_cast<int>(state.range(0)));
  // Even the smallest file, with 500 players, contains all six names, so each update finds a
  // record for every slot.
  std::array<SlotResult, 6> slots{{{"Spieler 1", 100}, {"Spieler 2", 200}, {"Spieler 3", 300},
                                   {"Spieler 4", 400}, {"Spieler 5", 500}, {"Spieler 6", 600}}};
  for (auto _ : state) UpdateStatistics(slots);
}
BENCHMARK(BM_UpdateStatistics)->Arg(500)->Arg(5000)->Arg(50000);

void BM_DrawPlayerList(benchmark::State& state) {
  PlayersDir dir(static_cast<int>(state.range(0)));
  PlayerSession session;
  session.caller_name = "Spieler 7";
  for (auto _ : state) {
    // Built inside the loop, so each drawing starts on a new harness and its setup counts towards
    // the measured time.
    doorkit::testing::DoorHarness h;
    DrawPlayerList(h.door(), session, Role::kMrX);
  }
}
BENCHMARK(BM_DrawPlayerList)->Arg(500)->Arg(5000)->Arg(50000);

void BM_EnterDetectives(benchmark::State& state) {
  // The player count does not vary here; the object is needed for its working directory, where the
  // list file goes.
  PlayersDir dir(1);
  std::vector<SlotResult> results{{"A", 100}, {"B", 900}, {"C", -5}, {"D", 1750}, {"E", 0}};
  for (auto _ : state) UpdateBestListFile(kDetListName, results);
}
BENCHMARK(BM_EnterDetectives);

}  // namespace
}  // namespace players
