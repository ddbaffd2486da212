// Figures of the door's start and its main screen, with the built screen
// files: CPU time of a call to the title screen and to the main menu (in
// the process, and the built door as a process of its own with its peak
// memory), with 80 games and 500 players on disk; CPU and bytes of one
// pass of the main screen, drawn first and drawn again with nothing
// changed, in ANSI and AVATAR, with the seconds they take on the line; and
// the file operations of one pass of the main screen and of the game
// screen, counted by strace on the built door. Figures only, nothing passes
// or fails.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "doorkit/base/errors.h"
#include "doorkit/testing/caller.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/gluster_rig.h"
#include "doorkit/testing/line_figures.h"
#include "screens/display_codes.h"
#include "frontend/door_startup.h"
#include "frontend/main_menu.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "players/player_record.h"
#include "play/test_callers.h"
#include "play/test_planner.h"

namespace {

namespace fs = std::filesystem;
using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;
using doorkit::testing::DoorHarness;

using doorkit::testing::WriteFileBytes;

using doorkit::testing::LineCounters;

/// A door directory as a busy BBS has it: the built door and its screen
/// files, node 1's configuration and drop file (the caller Hans Meier),
/// 80 games (20 being filled, 40 running, 20 over; in half of the running
/// ones a detective is behind Mr. X) and 500 players.
class BusyInstallation {
 public:
  explicit BusyInstallation(int game_count = 80) : install_(std::string(VEMO_BINARY_DIR) + "/door", "vemofang") {
    const fs::path dir = install_.dir();
    WriteFileBytes(dir / "vemofang.cf1", "BOXNAME=Bench\r\nDROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir.string() +
                                             "/\r\nMAXGAMES=80\r\nMAXGAMESPLAYER=80\r\nMAXINIT=80\r\nCOUNTDOWN=3\r\n");
    WriteFileBytes(dir / "DORINFO1.DEF", DoorInstallation::Dorinfo("Bench BBS", "Hans", "Meier", 1));
    std::vector<players::PlayerRecord> records;
    for (int k = 1; k <= 500; ++k) {
      players::PlayerRecord r;
      r.number = static_cast<int16_t>(k);
      char name[32];
      std::snprintf(name, sizeof name, "Spieler %03d", k);
      r.SetName(k == 250 ? "Hans Meier" : name);
      r.detective = {k % 7, 900 * (k % 7), 1400, 600, 900};
      records.push_back(r);
    }
    WriteFileBytes(dir / "PLAYERS.DAT", players::SerializePlayerFile(records));
    const doorkit::DateTime when{2026, 3, 14, 6, 12, 30, 0, 6};
    // A quarter being filled, half running, a quarter over.
    for (int n = 1; n <= game_count; ++n) {
      games::Game game;
      game.files = games::FilesOf(n);
      const bool filling = 4 * n <= game_count, running = !filling && 4 * n <= 3 * game_count;
      game.player_count = filling ? 1 + n % 5 : 6;
      const int moves = filling ? 0 : running ? n % 25 : 26;
      std::string log = games::GameStartedLines(n, "Spieler 001", when);
      std::string tim(games::kNewTravelRecord);
      for (int k = 1; k <= game.player_count; ++k) {
        games::GameSlot& s = game.Slot(k);
        s.slot = static_cast<uint8_t>(k);
        s.name = k == 3 && n % 2 == 0 ? "Hans Meier" : "Spieler " + std::to_string(100 + 6 * n + k).substr(0, 3);
        // In every second running game a detective is a move behind.
        s.move = static_cast<int8_t>(k == 2 && running && n % 2 == 1 && moves > 0 ? moves - 1 : moves);
        s.town = static_cast<uint8_t>(1 + (n * 7 + k * 13) % screens::kTownCount);
        s.tickets = k == 1 ? std::array<uint8_t, 4>{4, 7, 12, 2} : std::array<uint8_t, 4>{4, 9, 12, 0};
        s.score = games::SlotScore(k, s);
        if (k > 1) log += games::PlayerJoinsLine(s.name, when);
      }
      for (int m = 1; m <= std::min(moves, 25); ++m) {
        tim += games::TravelBlockText(m, screens::TicketKind::kBus, 1 + m, when);
        log += games::MrXMoveLines(m, when, screens::TicketKind::kBus);
      }
      WriteFileBytes(dir / game.files.dat, games::JoinedSlotBytes(game));
      WriteFileBytes(dir / game.files.log, log);
      WriteFileBytes(dir / game.files.msg, games::MessageBookStartedLines(n));
      WriteFileBytes(dir / game.files.tim, tim);
    }
    std::string empty_list;
    for (int k = 0; k < 20; ++k) empty_list += "\r\n";
    WriteFileBytes(dir / "VEMOFANG.MYS", empty_list);
    WriteFileBytes(dir / "VEMOFANG.DET", empty_list);
  }
  const std::string& dir() const { return install_.dir(); }
  std::string door() const { return install_.program_path(); }
  doorkit::CallInfo Info() const {
    doorkit::CallInfo info = DoorHarness::DefaultInfo();
    info.program_dir = dir() + "/";
    return info;
  }

 private:
  DoorInstallation install_;
};

/// Runs with the installation as the working directory.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(old_); }

 private:
  fs::path old_;
};

void BM_StartToTitle(benchmark::State& state) {
  BusyInstallation install;
  InDirectory in(install.dir());
  std::size_t bytes = 0;
  for (auto _ : state) {
    DoorHarness h(install.Info());
    h.Type("1");  // ANSI; the call ends at the title screen's wait for a key
    try {
      frontend::RunDoor(h.door());
    } catch (const doorkit::EndProgram&) {  // CallEnded too: the script is used up
    }
    bytes = h.sent().size();
  }
  state.counters["bytes_to_title"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StartToTitle)->Unit(benchmark::kMicrosecond);

/// From the kit's start to the main menu: the title, the scan of 500
/// players, the tidying and the sweep over 80 games, the main screen.
void BM_StartToMainMenu(benchmark::State& state) {
  BusyInstallation install;
  InDirectory in(install.dir());
  std::size_t bytes = 0;
  for (auto _ : state) {
    DoorHarness h(install.Info());
    h.Type("1");  // ANSI
    h.Type(" ");  // the title; then the call ends at the main menu's key
    try {
      frontend::RunDoor(h.door());
    } catch (const doorkit::EndProgram&) {  // CallEnded too: the script is used up
    }
    bytes = h.sent().size();
  }
  LineCounters(state, "", bytes);
  state.SetLabel("80 games, 500 players, in process");
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond);

/// The built door as its own process, on a pty, from exec to the main
/// menu: its CPU time (user + system) and its peak resident memory.
void BM_DoorProcessToMainMenu(benchmark::State& state) {
  BusyInstallation install;
  double peak_kb = 0, cpu_ms = 0;
  int runs = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    auto c = Caller::Start({.program = install.door(),
                            .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                            .cwd = install.dir()});
    if (!c->Answer("Welche Grafikdarstellung", "1") || !c->Answer("Version 1.2", "x") ||
        !c->WaitFor("Spiel Nr.", 19, 30)) {
      state.SkipWithError("the door did not reach its main menu (see above)");
      return;
    }
    std::ifstream status("/proc/" + std::to_string(c->pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peak_kb = std::max(peak_kb, std::atof(line.c_str() + 6));
    c->Type("q");
    c->WaitExit();
    getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    const double used = ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
    cpu_ms += used;
    ++runs;
    state.SetIterationTime(used / 1000.0);
  }
  state.counters["cpu_ms"] = cpu_ms / runs;
  state.counters["peak_kB"] = peak_kb;
  state.SetLabel("80 games, 500 players, the built door as a process");
}
BENCHMARK(BM_DoorProcessToMainMenu)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

/// One pass of the main screen (its screen file, the list of 80 games, the
/// key), drawn first and then again on the same line with nothing changed.
void BM_MainScreenPass(benchmark::State& state) {
  const bool avatar = state.range(0) != 0;
  BusyInstallation install;
  InDirectory in(install.dir());
  DoorHarness h(install.Info());
  screens::DisplayCodes codes;
  h.door().SetTextFilter(&codes);
  h.door().SetDisplayMode(avatar ? ".AVT" : ".ANS", false);
  frontend::Call call;
  call.caller_name = "Hans Meier";
  auto pass = [&] {
    h.Type("q");  // the key ends the pass and draws nothing more
    frontend::MainMenuPass(h.door(), call);
    h.door().Flush();
    return h.TakeSent().size();
  };
  const std::size_t first = pass();
  const std::size_t again = pass();
  for (auto _ : state) pass();
  LineCounters(state, "full_", first);
  LineCounters(state, "again_", again);
  h.door().SetTextFilter(nullptr);
  state.SetLabel(avatar ? "AVATAR, 80 games" : "ANSI, 80 games");
}
BENCHMARK(BM_MainScreenPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- file operations of one pass, by strace -----------------------------------

/// One syscall of a trace: its name, first argument and the rest.
struct Syscall {
  std::string name, first, line;
};

std::vector<Syscall> ReadTrace(const std::string& path) {
  std::vector<Syscall> calls;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // "-f" puts the thread's id in front, "-ttt" the time: both go. A call
    // that another thread's interrupted ("<unfinished ...>") counts once,
    // where it began; its "<... resumed>" is passed over.
    for (int field = 0; field < 2; ++field) {
      const std::size_t digits = line.find_first_not_of("0123456789.");
      if (digits != 0 && digits != std::string::npos && line[digits] == ' ')
        line.erase(0, line.find_first_not_of(' ', digits));
    }
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0 ||
        line.rfind("<...", 0) == 0)
      continue;
    const std::size_t comma = line.find_first_of(",)", paren);
    calls.push_back({line.substr(0, paren), line.substr(paren + 1, comma - paren - 1), line});
  }
  return calls;
}

/// The calls between the read of the key `key` from the line and the next
/// read from the line: the pass that key leads to.
std::vector<Syscall> PassAfter(const std::vector<Syscall>& calls, const std::string& key, int occurrence = 1) {
  const std::string wanted = "read(0, \"" + key + "\"";
  std::size_t from = calls.size();
  for (std::size_t i = 0; i < calls.size() && from == calls.size(); ++i)
    if (calls[i].line.rfind(wanted, 0) == 0 && --occurrence == 0) from = i + 1;
  std::vector<Syscall> pass;
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].name == "read" && calls[i].first == "0") break;
    pass.push_back(calls[i]);
  }
  return pass;
}

/// A write of the kit's wait signal: write(<fd>, "K 12 345\n", 9).
bool IsWaitRecord(const std::string& line) {
  const std::size_t quote = line.find(", \"");
  return quote != std::string::npos && quote + 4 < line.size() && std::string("KPLE").find(line[quote + 3]) != std::string::npos &&
         line[quote + 4] == ' ';
}

/// Counts a pass's file work (the line's own handles 0 to 2 apart) and
/// prints it with the files it opens, and whether each of them is one the
/// pass shows (`needed`).
void ReportPass(benchmark::State& state, const std::string& prefix, const std::vector<Syscall>& pass,
                const std::set<std::string>& needed) {
  std::map<std::string, int> counts;
  std::map<std::string, int> opened;
  int file_writes = 0, file_calls = 0;
  for (const Syscall& c : pass) {
    const bool line_handle = c.first == "0" || c.first == "1" || c.first == "2";
    if (c.name == "poll" || (line_handle && (c.name == "write" || c.name == "read"))) continue;
    if (c.name == "write" && IsWaitRecord(c.line)) continue;  // the kit's wait signal to the benchmark
    ++file_calls;
    if (c.name == "openat" || c.name == "open") {
      ++counts["opens"];
      const std::size_t q = c.line.find('"');
      std::string path = c.line.substr(q + 1, c.line.find('"', q + 1) - q - 1);
      if (const std::size_t graph = path.find("/GRAPH/"); graph != std::string::npos) path = path.substr(graph + 1);
      if (path.rfind("GAME", 0) == 0 && path.size() == 12) path = "GAMEnnnn" + path.substr(8);
      ++opened[path];
    } else if (c.name == "read" || c.name == "pread64") {
      ++counts["reads"];
    } else if (c.name == "fstat" || c.name == "newfstatat" || c.name == "statx" || c.name == "stat" ||
               c.name == "lstat" || c.name == "access" || c.name == "faccessat2") {
      ++counts["stats"];
    } else if (c.name == "getdents64") {
      ++counts["dir_reads"];
    } else if (c.name == "flock" || (c.name == "fcntl" && c.line.find("F_SETLK") != std::string::npos)) {
      ++counts["locks"];
    } else if (c.name == "write" || c.name == "pwrite64" || c.name == "rename" || c.name == "renameat" ||
               c.name == "unlinkat" || c.name == "linkat" || c.name == "ftruncate") {
      ++file_writes;
    }
  }
  for (const char* k : {"opens", "reads", "stats", "dir_reads", "locks"}) state.counters[prefix + k] = counts[k];
  state.counters[prefix + "file_writes"] = file_writes;
  state.counters[prefix + "file_syscalls"] = file_calls;
  std::string files, unneeded;
  int data_files = 0;
  for (const auto& [path, n] : opened) {
    files += (files.empty() ? " " : ", ") + path + (n > 1 ? " x" + std::to_string(n) : "");
    if (path == ".") continue;
    data_files += n;
    if (!needed.count(path)) unneeded += " " + path;
  }
  std::printf("%s-screen pass: opens%s; %d reads, %d stats, %d directory reads, %d locks, %d writes to files; "
              "%d file syscalls, %.1f per file read.\n  %s\n",
              prefix.substr(0, prefix.size() - 1).c_str(), files.c_str(), counts["reads"], counts["stats"], counts["dir_reads"], counts["locks"],
              file_writes, file_calls, data_files > 0 ? static_cast<double>(file_calls) / data_files : 0.0,
              unneeded.empty() && file_writes == 0 && counts["locks"] == 0
                  ? "Every file it opens is one the pass shows (\".\" is the directory each data file is opened in); "
                    "it writes and locks nothing."
                  : ("Also opened, written or locked:" + unneeded).c_str());
}

void BM_FileOperationsPerPass(benchmark::State& state) {
  if (!fs::exists("/usr/bin/strace")) {
    state.SkipWithError("strace is not installed (apt-get install strace)");
    return;
  }
  BusyInstallation install;
  const std::string trace = install.dir() + "/door.trace";
  for (auto _ : state) {
    auto c = Caller::Start({.program = "/usr/bin/strace",
                            .args = {"-qq", "-o", trace, install.door(), "-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                            .cwd = install.dir()});
    // Each key once the door waits for it (the kit's wait signal comes
    // through strace): a pass of the main screen after a repaint (R), a pass
    // of the game screen after the points (P, a key).
    if (!c->WaitFor("Welche Grafikdarstellung") || !c->Type("1xrw22\rp qq")) {
      state.SkipWithError("the door did not take its keys (see above)");
      return;
    }
    c->WaitExit();
  }
  const std::vector<Syscall> calls = ReadTrace(trace);
  // The main screen shows its screen file and the list made from the game
  // records; the game screen its screen file, the record read again and the
  // travel record's date of Mr. X's last move.
  ReportPass(state, "main_", PassAfter(calls, "r"), {"GRAPH/main.ANS", "GAMEnnnn.DAT"});
  ReportPass(state, "game_", PassAfter(calls, " "), {"GRAPH/gamer1.ANS", "GAMEnnnn.DAT", "GAMEnnnn.TIM"});
}
BENCHMARK(BM_FileOperationsPerPass)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the start on a network file system ------------------------------------------

/// The door directory on this machine's disk, or on a GlusterFS volume
/// (doorkit/testing/gluster_rig.h: served and mounted on this machine, in a
/// network namespace of its own; needs root, FUSE and the packages).
class Place {
 public:
  /// `delay`: RIG_DELAY for the rig ("20 5": 20 ms one way, give or take
  /// 5, between the mounts and the server; "0 0": none, calls counted).
  explicit Place(bool gluster, const char* delay = nullptr) {
    if (gluster) {
      if (delay != nullptr) ::setenv("RIG_DELAY", delay, 1);
      rig_ = doorkit::testing::GlusterRig::Start(&why_not_);
      ::unsetenv("RIG_DELAY");
      if (rig_) parent_ = rig_->mount_a();
    } else {
      parent_ = fs::temp_directory_path().string();
    }
  }
  bool ok() const { return !parent_.empty(); }
  /// A new delay between the mounts and the server (started with one).
  bool SetDelay(int ms, int jitter_ms) const { return rig_ && rig_->SetDelay(ms, jitter_ms); }
  /// Calls the mounts have sent the server so far; -1 when not counted.
  long long ServerCalls() const { return rig_ ? rig_->ServerCalls() : -1; }
  const std::string& why_not() const { return why_not_; }
  /// A busy installation in this place (DoorInstallation makes its
  /// directory under TMPDIR).
  std::unique_ptr<BusyInstallation> Install(int games) const {
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old != nullptr ? old : "";
    ::setenv("TMPDIR", parent_.c_str(), 1);
    auto install = std::make_unique<BusyInstallation>(games);
    if (old != nullptr) ::setenv("TMPDIR", kept.c_str(), 1);
    else ::unsetenv("TMPDIR");
    return install;
  }

 private:
  std::unique_ptr<doorkit::testing::GlusterRig> rig_;
  std::string parent_, why_not_;
};

/// Waits for the main menu; a report of the time-out sweep on the way
/// (whether one comes depends on today's weekday) gets a blank.
void ToMainMenu(Caller& c) {
  // A blank ends each screen on the way (a sweep's report) that waits for a key.
  for (int tries = 0; tries < 600 && c.WaitReady() && !c.ended() && !c.Shows("Spiel Nr.", 19, 30); ++tries) c.Type(" ");
}

/// Seconds from the door's exec to its main menu, the caller answering each
/// question at once; `at_menu` is called when the menu waits for a key.
double SecondsToMainMenu(const BusyInstallation& install, const std::string& program,
                         const std::function<void()>& at_menu = {}, const std::string& data_dir = {}) {
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::string> args = {"-N", "1", "-D", install.dir() + "/DORINFO1.DEF", "--no-pause"};
  std::string run = program;
  // VEMO_TRACE_START=<file>: the start under strace -f -tt -T, to see where its time goes.
  if (const char* trace = std::getenv("VEMO_TRACE_START"); trace != nullptr && fs::exists("/usr/bin/strace")) {
    args.insert(args.begin(), {"-qq", "-f", "-tt", "-T", "-o", trace, program});
    run = "/usr/bin/strace";
  }
  auto c = Caller::Start({.program = run, .args = args, .cwd = data_dir.empty() ? install.dir() : data_dir});
  c->WaitFor("Welche Grafikdarstellung", 0, 0, 60000);
  c->Type("1");
  c->WaitFor("Version 1.2", 0, 0, 60000);
  c->Type("x");
  ToMainMenu(*c);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (at_menu) at_menu();
  c->Type("q");
  c->WaitExit(30000);
  return seconds;
}

/// The wall-clock time to the main menu with 80 games and 500 players, the
/// door directory on the local disk (0) or on GlusterFS (1): median of five.
void BM_StartToMainMenuLocalAndGluster(benchmark::State& state) {
  const bool gluster = state.range(0) == 1;
  Place place(gluster);
  if (!place.ok()) {
    state.SkipWithError(place.why_not().c_str());
    return;
  }
  const auto install = place.Install(80);
  std::vector<double> seconds;
  for (auto _ : state) {
    const double s = SecondsToMainMenu(*install, install->door());
    seconds.push_back(s);
    state.SetIterationTime(s);
  }
  std::sort(seconds.begin(), seconds.end());
  state.counters["median_s"] = seconds[seconds.size() / 2];
  state.SetLabel(gluster ? "80 games, 500 players, on GlusterFS" : "80 games, 500 players, on the local disk");
  std::printf("start to the main menu, 80 games and 500 players, %s: median %.3f s of %zu\n",
              gluster ? "GlusterFS" : "local disk", seconds[seconds.size() / 2], seconds.size());
}
BENCHMARK(BM_StartToMainMenuLocalAndGluster)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

/// The data files of `install` (games, players, best lists) moved onto the
/// volume, into a directory of their own beside the door's; the programs,
/// screens and configuration stay on the local disk. Returns that directory.
fs::path DataOnTheVolume(const Place& place, const BusyInstallation& install) {
  const fs::path data = place.Install(0)->dir() + "-data";
  fs::create_directory(data);
  for (const auto& entry : fs::directory_iterator(install.dir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("GAME") || name == "PLAYERS.DAT" || name.starts_with("VEMOFANG.")) {
      fs::copy_file(entry.path(), data / name);
      fs::remove(entry.path());
    }
  }
  return data;
}

/// The medians of a delayed-network run, as counters and a printed line
/// ("start to the main menu, ...: median ... a start").
void ReportOnTheNetwork(benchmark::State& state, const std::string& what, int delay, std::vector<double> seconds,
                        std::vector<long long> calls, const char* per) {
  std::sort(seconds.begin(), seconds.end());
  std::sort(calls.begin(), calls.end());
  state.counters["median_s"] = seconds[seconds.size() / 2];
  state.counters["server_calls"] = static_cast<double>(calls[calls.size() / 2]);
  state.SetLabel(what + ", 80 games, 500 players, GlusterFS, " + std::to_string(delay) + " ms one way");
  std::printf("%s, 80 games and 500 players, GlusterFS %d ms one way: median %.3f s (%.3f-%.3f) of %zu, %lld calls "
              "to the server (round trips) %s\n",
              what.c_str(), delay, seconds[seconds.size() / 2], seconds.front(), seconds.back(), seconds.size(),
              calls[calls.size() / 2], per);
}

/// The start to the main menu with 80 games and 500 players on GlusterFS
/// with a network between the mounts and the server: none (0) or 20 ms one
/// way, give or take 5 (20), each call a round trip (gluster_rig.sh,
/// RIG_DELAY: a delaying hop, since not every kernel has netem). As the
/// README says to install on several machines, the programs, screens and
/// configuration lie on the local disk and the data files on the volume.
/// Prints the median seconds and the calls that reached the server per
/// start.
void BM_StartToMainMenuOnADelayedNetwork(benchmark::State& state) {
  const int delay = static_cast<int>(state.range(0));
  // The files are laid out without the delay, which comes after.
  Place place(true, "0 0");
  if (!place.ok()) {
    state.SkipWithError(place.why_not().c_str());
    return;
  }
  const BusyInstallation install(80);
  const fs::path data = DataOnTheVolume(place, install);
  if (!place.SetDelay(delay, delay / 4)) {
    state.SkipWithError("the delay between the mounts and the server cannot be set");
    return;
  }
  std::vector<double> seconds;
  std::vector<long long> calls;
  for (auto _ : state) {
    const long long before = place.ServerCalls();
    long long at_menu = before;
    const double s =
        SecondsToMainMenu(install, install.door(), [&] { at_menu = place.ServerCalls(); }, data.string());
    seconds.push_back(s);
    calls.push_back(at_menu - before);
    state.SetIterationTime(s);
  }
  ReportOnTheNetwork(state, "start to the main menu", delay, seconds, calls, "a start");
}
BENCHMARK(BM_StartToMainMenuOnADelayedNetwork)->Arg(0)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// A detective's move on GlusterFS with a network between the mounts and
/// the server, none (0) or 20 ms one way (20), laid out as for the start
/// above: from the Enter on the destination to the door's next wait for a
/// key (the move stored under its lock, the logbook lines, the game screen
/// drawn again). Game 22 is made Hans Meier's turn (Mr. X one move ahead,
/// his last move on today's weekday, so no sweep punishes); its files are
/// put back before each call. Prints the median seconds and the calls that
/// reached the server per move.
void BM_MoveOnADelayedNetwork(benchmark::State& state) {
  const int delay = static_cast<int>(state.range(0));
  constexpr int kGame = 22;  // running, Hans Meier in slot 3
  Place place(true, "0 0");
  if (!place.ok()) {
    state.SkipWithError(place.why_not().c_str());
    return;
  }
  const BusyInstallation install(80);
  const games::GameFiles files = games::FilesOf(kGame);
  games::Game game;
  games::ParseGameRecord(doorkit::testing::FileBytes(install.dir() + "/" + files.dat), game);
  game.files = files;
  doorkit::DateTime today = doorkit::MakeSystemClock()->Now();
  game.Slot(1).move = static_cast<int8_t>(game.Slot(2).move + 1);
  WriteFileBytes(fs::path(install.dir()) / files.dat, games::JoinedSlotBytes(game));
  WriteFileBytes(fs::path(install.dir()) / files.tim,
                 doorkit::testing::FileBytes(install.dir() + "/" + files.tim) +
                     games::TravelBlockText(game.Slot(1).move, screens::TicketKind::kBus, game.Slot(1).town, today));
  WriteFileBytes(fs::path(install.dir()) / files.log,
                 doorkit::testing::FileBytes(install.dir() + "/" + files.log) +
                     games::MrXMoveLines(game.Slot(1).move, today, screens::TicketKind::kBus));
  const fs::path data = DataOnTheVolume(place, install);
  std::map<std::string, std::string> pristine;
  for (const std::string& name : {files.dat, files.log, files.msg, files.tim})
    pristine[name] = doorkit::testing::FileBytes((data / name).string());
  if (!place.SetDelay(delay, delay / 4)) {
    state.SkipWithError("the delay between the mounts and the server cannot be set");
    return;
  }
  const play::testing::Script move = play::testing::MoveScript(play::testing::PlanMove(game, 3, play::testing::Aim::kEscape));
  std::vector<double> seconds;
  std::vector<long long> calls;
  for (auto _ : state) {
    for (const auto& [name, bytes] : pristine) WriteFileBytes(data / name, bytes);
    auto c = Caller::Start({.program = install.door(),
                            .args = {"-N", "1", "-D", install.dir() + "/DORINFO1.DEF", "--no-pause"},
                            .cwd = data.string()});
    c->WaitFor("Welche Grafikdarstellung", 0, 0, 60000);
    c->Type("1");
    c->WaitFor("Version 1.2", 0, 0, 60000);
    c->Type("x");
    ToMainMenu(*c);
    c->Type("w");
    c->Type(std::to_string(kGame) + "\r");
    c->WaitFor(play::testing::kGameMarker, 0, 0, 60000);
    double took = 0;
    long long used = 0;
    for (const play::testing::Burst& b : move) {
      c->WaitReady(60000);
      const bool stores = b.stores != play::testing::Stores::kNothing;
      const long long before = place.ServerCalls();
      const auto began = std::chrono::steady_clock::now();
      c->Type(b.keys, 60000);
      if (!b.expect.empty()) c->WaitFor(b.expect, 0, 0, 60000);
      if (stores) {
        c->WaitReady(60000);
        took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        used = place.ServerCalls() - before;
      }
    }
    if (took == 0) {
      state.SkipWithError("the move was not made");
      return;
    }
    seconds.push_back(took);
    calls.push_back(used);
    state.SetIterationTime(took);
    c->HangUp();
    c->WaitExit(60000);
  }
  ReportOnTheNetwork(state, "a detective's move", delay, seconds, calls, "a move");
}
BENCHMARK(BM_MoveOnADelayedNetwork)->Arg(0)->Arg(20)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/// File-system calls of one start (exec to the main menu's wait for a key)
/// and of one main-screen pass after it, by strace, with 20, 40 and 80
/// games, on the local disk and on GlusterFS.
void BM_FileCallsPerStartAndPass(benchmark::State& state) {
  const int games = static_cast<int>(state.range(0));
  const bool gluster = state.range(1) == 1;
  if (!fs::exists("/usr/bin/strace")) {
    state.SkipWithError("strace is not installed (apt-get install strace)");
    return;
  }
  Place place(gluster);
  if (!place.ok()) {
    state.SkipWithError(place.why_not().c_str());
    return;
  }
  const auto install = place.Install(games);
  const std::string trace = fs::temp_directory_path() / ("vemo-start-" + std::to_string(::getpid()) + ".trace");
  for (auto _ : state) {
    auto c = Caller::Start({.program = "/usr/bin/strace",
                            .args = {"-qq", "-f", "-ttt", "-T", "-o", trace, install->door(), "-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                            .cwd = install->dir()});
    c->WaitFor("Welche Grafikdarstellung", 0, 0, 60000);
    c->Type("1");
    c->WaitFor("Version 1.2", 0, 0, 60000);
    c->Type("x");
    ToMainMenu(*c);  // the kit's wait signal comes through strace
    c->Type("r");
    c->Type("q");
    c->WaitExit();
  }
  const std::vector<Syscall> calls = ReadTrace(trace);
  if (std::getenv("VEMO_KEEP_TRACE") == nullptr) fs::remove(trace);
  // The start: everything up to the main menu's first wait for a key (the
  // read of the line after the title's key).
  // The start: from the exec to the read of R (the keys on the way, a
  // blank for a sweep's report among them, are the caller's); the pass:
  // from R to the next key read (a read that finds nothing is no key).
  std::vector<Syscall> start, pass;
  int phase = 0;  // 0 the start, 1 the pass, 2 after it
  for (const Syscall& c : calls) {
    if (c.name == "read" && c.first == "0" && c.line.find("EAGAIN") == std::string::npos) {
      if (phase == 0 && c.line.rfind("read(0, \"r\"", 0) == 0) phase = 1;
      else if (phase == 1) phase = 2;
      continue;
    }
    if (phase == 0) start.push_back(c);
    if (phase == 1) pass.push_back(c);
  }
  auto count = [](const std::vector<Syscall>& list, std::initializer_list<const char*> names) {
    int n = 0;
    for (const Syscall& c : list)
      for (const char* name : names) n += c.name == name;
    return n;
  };
  // Seconds inside the calls (strace -T: "<0.000123>" at the line's end), by call.
  auto seconds_in = [](const std::vector<Syscall>& list, std::map<std::string, double>* by_call) {
    double total = 0;
    for (const Syscall& c : list) {
      const std::size_t lt = c.line.rfind('<');
      if (lt == std::string::npos || c.name == "poll" || c.name == "ppoll") continue;
      const double s = std::atof(c.line.c_str() + lt + 1);
      total += s;
      if (by_call != nullptr) (*by_call)[c.name] += s;
    }
    return total;
  };
  auto file_calls = [](const std::vector<Syscall>& list) {
    int n = 0;
    for (const Syscall& c : list) {
      const bool line_handle = c.first == "0" || c.first == "1" || c.first == "2";
      n += !(c.name == "poll" || c.name == "ppoll" || (line_handle && (c.name == "write" || c.name == "read")) ||
             (c.name == "write" && IsWaitRecord(c.line)));
    }
    return n;
  };
  const int dir_reads = count(start, {"getdents64"}), stats = count(start, {"newfstatat", "fstat", "statx", "lstat", "stat"});
  const int opens = count(start, {"openat", "open"}), total = file_calls(start);
  state.counters["start_getdents64"] = dir_reads;
  state.counters["start_stats"] = stats;
  state.counters["start_opens"] = opens;
  state.counters["start_file_syscalls"] = total;
  state.counters["pass_file_syscalls"] = file_calls(pass);
  state.counters["pass_getdents64"] = count(pass, {"getdents64"});
  std::map<std::string, double> by_call;
  const double inside = seconds_in(start, &by_call);
  std::vector<std::pair<double, std::string>> slowest;
  for (const auto& [name, s] : by_call) slowest.push_back({s, name});
  std::sort(slowest.rbegin(), slowest.rend());
  std::string top;
  for (std::size_t k = 0; k < slowest.size() && k < 4; ++k) {
    char part[64];
    std::snprintf(part, sizeof part, "%s%s %.3f s", k == 0 ? "" : ", ", slowest[k].second.c_str(), slowest[k].first);
    top += part;
  }
  state.counters["start_seconds_in_calls"] = inside;
  state.SetLabel(std::to_string(games) + " games, 500 players, " + (gluster ? "GlusterFS" : "local disk"));
  std::printf("   %.3f s inside the start's calls (under strace): %s\n", inside, top.c_str());
  std::printf("%2d games, %s: start %d getdents64, %d stats, %d opens, %d file syscalls (%.1f a game); "
              "main-screen pass %d file syscalls, %d getdents64\n",
              games, gluster ? "GlusterFS " : "local disk", dir_reads, stats, opens, total,
              static_cast<double>(total) / games, file_calls(pass), count(pass, {"getdents64"}));
}
BENCHMARK(BM_FileCallsPerStartAndPass)
    ->Args({20, 0})->Args({40, 0})->Args({80, 0})->Args({20, 1})->Args({40, 1})->Args({80, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
