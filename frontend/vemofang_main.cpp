// VEMOFANG, the door: started by the BBS for one caller on one node.
#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/errors.h"
#include "doorkit/paths.h"
#include "doorkit/kit_start.h"
#include "doorkit/wait_signal.h"
#include "frontend/door_startup.h"

namespace {

// DOS run-time error numbers for failures that are no I/O error.
constexpr int kHeapOverflow = 203;
constexpr int kUnhandledError = 217;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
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
