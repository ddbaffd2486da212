// VEMOFANG, the door: started by the BBS for one caller on one node.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/kit/kit_start.h"
#include "doorkit/kit/options.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/wait_signal.h"
#include "frontend/door_setup.h"
#include "frontend/door_startup.h"
#include "frontend/install_check.h"

namespace {

// DOS run-time error numbers for failures that are no I/O error.
constexpr int kHeapOverflow = 203;
constexpr int kUnhandledError = 217;

/// --check: the installation is checked and no call starts. Nothing is
/// written, not even the kit's log (wrong options go to stderr only).
bool IsCheck(const std::vector<std::string>& args) {
  return std::any_of(args.begin() + (args.empty() ? 0 : 1), args.end(), [](const std::string& arg) {
    return doorkit::EqualsNoCase(arg, "--check") || doorkit::EqualsNoCase(arg, "/check");
  });
}

int Check(const std::vector<std::string>& args) {
  const doorkit::KitOptions options = doorkit::ParseKitOptions(args);
  if (!options.error.empty()) {
    std::cerr << options.error << '\n' << doorkit::KitUsage(args.empty() ? "vemofang" : args[0]);
    return 1;
  }
  return frontend::RunInstallCheck({.program_dir = doorkit::ExecutableDir(),
                                    .node = options.node,
                                    .drop_file = options.drop_file,
                                    .now = std::time(nullptr)},
                                   std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Before the link it may be started through counts: the programs' own place.
  if (args.size() >= 2 && doorkit::EqualsNoCase(args[1], "--setup")) {
    if (args.size() != 3) {
      std::cerr << "usage: vemofang --setup <door directory>\n";
      return 1;
    }
    const std::string programs = doorkit::ExecutableDir();
    return frontend::RunDoorSetup(
        {.door_dir = args[2], .program_dir = programs, .share_dir = frontend::ShareDirFor(programs)}, std::cout,
        std::cerr);
  }
  if (!args.empty()) doorkit::NoteInvokedAs(args[0]);
  if (const doorkit::KitOptions options = doorkit::ParseKitOptions(args);
      options.error.empty() && (options.help || options.version)) {
    if (options.help)
      std::cout << "VEMOFANG, the door: the BBS starts it for one caller on one node.\n"
                << doorkit::KitUsage(args.empty() ? "vemofang" : args[0])
                << "  --setup <dir> make a door directory from the installed programs and screens; no call\n";
    else
      std::cout << "vemofang " << doorkit::kVersion << '\n';
    return 0;
  }
  if (IsCheck(args)) return Check(args);
  doorkit::Kit kit;
  try {
    kit = doorkit::DoorStart(args);
  } catch (const doorkit::EndProgram& end) {
    // No line to the caller yet: the reason goes to the log and stays on
    // the screen a while, since the host clears it when the door ends.
    const auto* error = dynamic_cast<const doorkit::RuntimeError*>(&end);
    doorkit::LogWithoutDoor(doorkit::ExecutableDir(), 0,
                            error ? error->reason() + " (" + error->detail() + ")" : end.reason());
    doorkit::wait_signal::Pause();
    if (std::find(args.begin(), args.end(), "--no-pause") == args.end())
      std::this_thread::sleep_for(std::chrono::seconds(3));
    return end.exit_code();
  }
  doorkit::Door& door = *kit.door;
  auto finish = [&door] {
    try {
      door.Flush();
    } catch (const doorkit::EndProgram&) {
      // The caller is gone; nothing left to send to.
    }
  };
  try {
    frontend::RunDoor(door);
    finish();
    return 0;
  } catch (const doorkit::RuntimeError& error) {
    door.Log(error.reason() + " (" + error.detail() + ")");
    return error.exit_code();
  } catch (const doorkit::EndProgram& end) {
    if (!end.reason().empty()) door.Log(end.reason());
    finish();
    return end.exit_code();
  } catch (const std::bad_alloc&) {
    door.Log(doorkit::RuntimeErrorLogLine(kHeapOverflow));
    return kHeapOverflow;
  } catch (const std::exception& error) {
    door.Log(doorkit::RuntimeErrorLogLine(kUnhandledError) + " (" + error.what() + ")");
    return kUnhandledError;
  }
}
