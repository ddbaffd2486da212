// Bytes on the wire for a fixed trace of kit operations, in ANSI and in
// AVATAR, next to what a kit sends that always writes full codes, and the
// speed of the kit's output path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "doorkit/kit/door.h"
#include "doorkit/terminal/colours.h"
#include "doorkit/testing/fakes.h"

namespace {

using namespace doorkit::colours;
using doorkit::testing::DoorHarness;

// A game screen's worth of operations: names in player colours, a table of
// numbers, a prompt field, runs of line characters.
void Trace(doorkit::Door& door) {
  door.ClearScreen();
  const int colours[6] = {0, 4, 14, 2, 1, 6};
  for (int slot = 0; slot < 6; ++slot) {
    door.MoveCursor(20, 6 + slot);
    door.SetForeground(colours[slot]);
    door.SetBackground(kLightGrey);
    door.Write("Spieler Nummer ");
    door.Write(slot + 1);
    door.MoveCursor(52, 6 + slot);
    door.SetForeground(kBlue);
    door.Write("Hamburg");
  }
  for (int row = 13; row <= 16; ++row) {
    door.MoveCursor(22, row);
    door.SetForeground(kWhite);
    door.SetBackground(kBlue);
    door.Write(row * 3);
    door.MoveCursor(1, row + 5);
    door.SetAttribute(0x1E);
    door.WriteRun(196, 78);
  }
  door.MoveCursor(46, 19);
  door.SetForeground(kRed);
  door.SetBackground(kLightGrey);
  door.WriteRun(254, 2);
  door.SetForeground(Blinking(kYellow));
  door.MoveCursor(11, 22);
  door.Write("Du bist am Zug !");
}

// What a plain kit sends for the same trace: a full CUP for every move and a
// full SGR for every colour change, runs written out.
size_t NaiveBytes(bool avatar) {
  const size_t cup = avatar ? 4 : 8, sgr = avatar ? 5 : 14, clear = avatar ? 1 : 11;
  size_t text = 0;
  text += 6 * (15 + 1 + 7);
  text += 4 * (2 + 78);
  text += 2 + 16;
  const size_t moves = 12 + 8 + 2, colours = 6 * 3 + 4 * 3 + 3;
  return clear + moves * cup + colours * sgr + text;
}

void BM_TraceBytes(benchmark::State& state) {
  const bool avatar = state.range(0) == 1;
  uint64_t bytes = 0;
  for (auto _ : state) {
    DoorHarness h;
    if (avatar) h.door().SetDisplayMode(".AVT", false);
    Trace(h.door());
    h.door().Flush();
    bytes = h.sent().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["kit_bytes"] = static_cast<double>(bytes);
  state.counters["naive_bytes"] = static_cast<double>(NaiveBytes(avatar));
  state.SetLabel(avatar ? "AVATAR" : "ANSI");
}
BENCHMARK(BM_TraceBytes)->Arg(0)->Arg(1);

void BM_WriteText(benchmark::State& state) {
  DoorHarness h;
  const std::string line(70, 'x');
  for (auto _ : state) {
    h.door().MoveCursor(5, 10);
    h.door().Write(line);
    h.door().Flush();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 70);
}
BENCHMARK(BM_WriteText);

}  // namespace
