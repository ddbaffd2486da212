// The screen files' size on the line: per screen and in total, the bytes of
// each ANSI and AVATAR file next to a plain greedy encoding of the same
// cells, and the seconds each takes at 2400 and 9600 bit/s (10 bits a byte).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "screens/picture.h"

namespace screens {
namespace {

std::string Source(std::string_view name) {
  std::ifstream in(std::string(VEMO_SOURCE_DIR) + "/screens/src/" + std::string(name) + ".scr",
                   std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double Seconds(size_t bytes, int bps) { return static_cast<double>(bytes) * 10.0 / bps; }

void PrintTable() {
  std::printf("%-10s %6s %6s %5s  %6s %6s %5s  %7s %7s  %7s %7s\n", "screen", "ANS", "greedy",
              "ratio", "AVT", "greedy", "ratio", "ANS2400", "ANS9600", "AVT2400", "AVT9600");
  size_t ans_total = 0, avt_total = 0, ans_greedy = 0, avt_greedy = 0;
  for (const auto& s : kScreens) {
    Picture p = BuildScreen(s.screen, Source(s.screen));
    size_t ans = EncodeAnsi(p).size(), avt = EncodeAvatar(p).size();
    size_t ga = GreedyLength(p, false), gv = GreedyLength(p, true);
    bool animated = false;
    for (const auto& step : p.steps) animated = animated || !step.new_page;
    std::printf("%-10s %6zu %6zu %5.2f  %6zu %6zu %5.2f  %7.2f %7.2f  %7.2f %7.2f%s\n",
                std::string(s.screen).c_str(), ans, ga, double(ans) / double(ga), avt, gv,
                double(avt) / double(gv), Seconds(ans, 2400), Seconds(ans, 9600), Seconds(avt, 2400),
                Seconds(avt, 9600), animated ? "  (frames not in greedy)" : "");
    ans_total += ans, avt_total += avt, ans_greedy += ga, avt_greedy += gv;
  }
  std::printf("%-10s %6zu %6zu %5.2f  %6zu %6zu %5.2f  %7.1f %7.1f  %7.1f %7.1f\n", "total",
              ans_total, ans_greedy, double(ans_total) / double(ans_greedy), avt_total, avt_greedy,
              double(avt_total) / double(avt_greedy), Seconds(ans_total, 2400), Seconds(ans_total, 9600),
              Seconds(avt_total, 2400), Seconds(avt_total, 9600));
}

// How long the generator takes to encode every screen in both formats.
void BM_EncodeAllScreens(benchmark::State& state) {
  static bool printed = (PrintTable(), true);
  (void)printed;
  std::vector<Picture> pictures;
  for (const auto& s : kScreens) pictures.push_back(BuildScreen(s.screen, Source(s.screen)));
  for (auto _ : state)
    for (const Picture& p : pictures) {
      benchmark::DoNotOptimize(EncodeAnsi(p));
      benchmark::DoNotOptimize(EncodeAvatar(p));
    }
}
BENCHMARK(BM_EncodeAllScreens)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace screens
