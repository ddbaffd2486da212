// CPU time of a call from the kit's start to the title screen, with the
// built screen files when they are there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doorkit/errors.h"
#include "doorkit/testing/fakes.h"
#include "frontend/door_startup.h"

namespace {

namespace fs = std::filesystem;

void BM_StartToTitle(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("vemo-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "vemofang.cf1") << "BOXNAME=Bench\r\nDROPFILE=DORINFO1.DEF\r\nBBSPATH=" << dir.string()
                                      << "/\r\nMAXGAMES=10\r\n";
  std::ofstream(dir / "DORINFO1.DEF") << "Bench BBS\r\nS\r\nL\r\nCOM0\r\n0\r\n0\r\nHans\r\nMeier\r\nX\r\n1\r\n";
  const fs::path graph = fs::path(VEMO_BINARY_DIR) / "door" / "GRAPH";
  std::error_code ec;
  if (fs::exists(graph)) fs::copy(graph, dir / "GRAPH", fs::copy_options::recursive, ec);
  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.program_dir = dir.string() + "/";
  size_t bytes = 0;
  for (auto _ : state) {
    doorkit::testing::DoorHarness h(info);
    h.Type("1");  // ANSI; the call ends at the title screen's wait for a key
    try {
      frontend::RunDoor(h.door());
    } catch (const doorkit::EndProgram&) {
    }
    bytes = h.sent().size();
  }
  state.counters["bytes_to_title"] = static_cast<double>(bytes);
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_StartToTitle)->Unit(benchmark::kMicrosecond);

}  // namespace
