/*
 * Gathers what is known about the call into one CallInfo, opens the caller's line and moves both
 * into a new Door. The order matters: the options come first because they steer everything after
 * them, and the drop file is parsed before the node and the line are settled because it can supply
 * either. Wrong options and a refused host port end the start with EndProgram, while a drop file
 * or socket that cannot be used is logged and replaced by defaults.
 */
#include "doorkit/kit/kit_start.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit/kit/dropfile.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/kit_log.h"
#include "doorkit/line/line.h"
#include "doorkit/kit/options.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/line/terminal_query.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {
namespace {

// SBBSNNUM is tried before NODE, and a value out of range does not end the search: SBBSNNUM=300
// with NODE=4 gives 4. Text that is no number reads as 0 and is passed over too. 0 means neither
// variable helped.
int NodeFromEnvironment() {
  for (const char* name : {"SBBSNNUM", "NODE"}) {
    if (const char* v = std::getenv(name)) {
      int n = std::atoi(v);
      if (n >= 1 && n <= kMaxNode) return n;
    }
  }
  return 0;
}

}  // namespace

void LogWithoutDoor(const std::string& program_dir, int node, const std::string& message) {
  AppendKitLog(program_dir + kKitLogName, node, MakeSystemClock()->Now(), message);
}

Kit DoorStart(const std::vector<std::string>& args) {
  wait_signal::Start(ExecutableDir() + kKitLogName);
  KitOptions options = ParseKitOptions(args);
  const std::string program = args.empty() ? "door" : args[0];
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s\n%s", options.error.c_str(), KitUsage(program).c_str());
    throw EndProgram(1, "Wrong start options: " + options.error);
  }

  CallInfo info;
  info.program_dir = ExecutableDir();
  info.utf8 = options.utf8;
  info.log_path = info.program_dir + kKitLogName;

  // The drop file: the option's, or one found in the current directory.
  std::optional<KitDropFile> drop;
  std::string drop_path = options.drop_file;
  info.drop_file_given = options.drop_file;
  if (drop_path.empty()) {
    if (auto found = FindDropFile(".", options.node > 0 ? options.node : 1)) drop_path = *found;
  }
  if (!drop_path.empty()) {
    auto kind = DropFileKindFromName(drop_path).value_or(KitDropFile::Kind::kDorinfo);
    int err = 0;
    const std::string path = NormalizeSeparators(drop_path);
    // On failure drop stays empty and the start goes on. err tells a file that is not there, which
    // is passed over without a log entry, from one that cannot be read.
    if (auto contents = ReadWholeFile(path, &err, kMaxDropFileBytes))
      drop = ParseKitDropFile(*contents, kind);
    else if (err != ENOENT)
      LogWithoutDoor(info.program_dir, options.node > 0 ? options.node : 1,
                     "Drop file " + path + " not read: " + UnreadableReason(path, err, kMaxDropFileBytes));
  }

  info.node = options.node;
  // The option wins over the drop file, then the environment, then 1. Without -N, a drop file
  // naming node 0 and NODE=5 give node 5.
  if (info.node == 0 && drop && drop->node >= 1 && drop->node <= kMaxNode) info.node = drop->node;
  if (info.node == 0) info.node = NodeFromEnvironment();
  if (info.node == 0) info.node = 1;

  if (drop) {
    info.drop_file = drop_path;
    info.drop_file_is_dorinfo = drop->kind == KitDropFile::Kind::kDorinfo;
    info.ansi = drop->ansi;
    info.avatar_capable = drop->avatar;
    info.minutes_left = drop->minutes_left;
    info.caller_name = drop->caller_name;
    info.bbs_name = drop->bbs_name;
  } else {
    info.ansi = true;
    info.minutes_left = options.local ? 1440 : 60;
  }

  // The caller's line: local console, the host's port, an inherited
  // socket, or stdin/stdout.
  std::unique_ptr<Line> line;
  if (options.local) {
    line = MakeStdioLine(true);
  } else if (options.port > 0) {
    int err = 0;
    line = ConnectToHost(options.port, &err);
    if (!line) {
      const std::string reason =
          "Cannot connect to the host's port " + std::to_string(options.port) + ": " + std::strerror(err);
      std::fprintf(stderr, "%s\n", reason.c_str());
      throw EndProgram(1, reason);
    }
  } else {
    int handle = options.socket;
    // A socket of -1 counts as not given, even when written as -S -1, so the drop file's handle
    // may still take its place.
    if (handle < 0 && drop && drop->kind == KitDropFile::Kind::kDoor32 && drop->comm_type == 2)
      handle = drop->handle;
    if (handle > 0) {
      line = MakeTelnetSocketLine(handle);
      if (!line)
        LogWithoutDoor(info.program_dir, info.node,
                       "Handle " + std::to_string(handle) + " is no socket; using stdin/stdout.");
    }
    if (!line) line = MakeStdioLine(false);
  }

  Kit kit;
  kit.clock = MakeSystemClock();
  kit.random = MakeRandom();
  // A caller's ANSI terminal is asked at once what it is and how big; the
  // answers come back while the door starts (doorkit/line/terminal_query.h).
  if (!options.local && info.ansi) {
    auto query = std::make_unique<TerminalQuery>(std::move(line), *kit.clock);
    query->Ask();
    // Moving the unique_ptr below hands on ownership but leaves the object where it is, so this
    // pointer stays good while the line lives.
    info.terminal = query.get();
    line = std::move(query);
  }
  DoorTimings timings;
  timings.no_pause = options.no_pause;
  if (drop_path.empty() && !options.local)
    LogWithoutDoor(info.program_dir, info.node, "No drop file found; caller taken as ANSI.");
  // The Door gets references to the clock and random source. They stay valid when kit is returned
  // because only the pointers move, and Kit declares door last so that it is destroyed first.
  kit.door = std::make_unique<Door>(std::move(line), *kit.clock, *kit.random, std::move(info), timings);
  return kit;
}

}  // namespace doorkit
