// How long the hub takes for a league of 100 boards with 5,000 players
// each: the merge alone, and a whole run's work on the packets (check
// each signature, read each standing, take it, merge).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "utilities/league/league.h"

namespace league {
namespace {

constexpr int kBoards = 100;
constexpr int kPlayers = 5000;

std::string Id(int b) { return "B" + std::to_string(b); }
// Board 7 gives "1000007" followed by 57 times "c": 64 hexadecimal digits, different for each
// board.
std::string KeyHex(int b) {
  std::string hex = std::to_string(1000000 + b);
  hex.resize(64, 'c');
  return hex;
}

LeagueConfig Config() {
  std::string text = "ROLE=HUB\nLEAGUE=BENCH\nINBOUND=in\n";
  for (int b = 0; b < kBoards; ++b) text += "MEMBER=" + Id(b) + " " + KeyHex(b) + " out\n";
  // The result is dereferenced unchecked, so the text above must stay a valid hub configuration.
  return *ParseLeagueConfig(text, nullptr);
}

BoardStanding Standing(int b) {
  BoardStanding s;
  s.board = Id(b);
  s.name = "Box " + std::to_string(b);
  s.seq = 1;
  for (int p = 0; p < kPlayers; ++p) {
    // Spreads the averages from -500 to 2499 without random numbers, so runs are comparable: p = 1
    // on board 0 gives 7919 % 3000 - 500 = 1419.
    const int avg = (p * 7919 + b * 104729) % 3000 - 500;
    s.players.push_back({"Spieler " + std::to_string(p),
                         {p % 9 + 1, avg * 3, avg + 200, avg - 200, avg},
                         {p % 5, avg, avg, avg, avg / 2}});
  }
  // Subtracting the board number makes scores differ between boards, so their lists interleave
  // when InsertBest merges them.
  for (int k = 0; k < 10; ++k) s.best_mrx.push_back({"Bester " + std::to_string(k), 2000 - k * 100 - b});
  s.best_detectives = s.best_mrx;
  return s;
}

void BM_Merge(benchmark::State& state) {
  const LeagueConfig config = Config();
  HubState hub;
  hub.league = "BENCH";
  for (int b = 0; b < kBoards; ++b) hub.boards.push_back({Standing(b), 0, false});
  // Sorts by id as text, B10 before B2, the order TakeBoardPacket keeps.
  std::sort(hub.boards.begin(), hub.boards.end(),
            [](const HubBoard& x, const HubBoard& y) { return x.standing.board < y.standing.board; });
  for (auto _ : state) benchmark::DoNotOptimize(Merge(hub, config));
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

void BM_TakeAndMerge(benchmark::State& state) {
  const LeagueConfig config = Config();
  std::vector<std::string> packets;
  // Signing happens outside the timed loop; only the hub's side is measured.
  for (int b = 0; b < kBoards; ++b)
    packets.push_back(Sign(SerializeBoardBody("BENCH", Standing(b)), config.FindMember(Id(b))->key));
  const Log quiet = [](const std::string&) {};
  for (auto _ : state) {
    // Each pass needs an empty hub: a second round of the same packets would be refused as
    // doubled.
    HubState hub;
    hub.league = "BENCH";
    for (const std::string& p : packets)
      if (!TakeBoardPacket(hub, config, p, 0, quiet).accepted) state.SkipWithError("a packet was refused");
    benchmark::DoNotOptimize(Merge(hub, config));
  }
}
BENCHMARK(BM_TakeAndMerge)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace league
