// VEMOKILL: deletes the files of every finished game in the working
// directory. No arguments, no questions: it runs from a sysop's cron job or
// the BBS's event scheduler as well as by hand.
#include <cstdio>
#include <exception>

#include "doorkit/clock.h"
#include "doorkit/console.h"
#include "doorkit/cp437.h"
#include "doorkit/errors.h"
#include "doorkit/kit_start.h"
#include "doorkit/paths.h"
#include "utilities/kill/kill.h"

int main() {
  auto clock = doorkit::MakeSystemClock();
  doorkit::Console console = doorkit::Console::OnStdout(*clock);
  try {
    const int code = remover::RunGameRemover(console);
    console.Finish();
    return code;
  } catch (const doorkit::RuntimeError& error) {
    console.Finish();
    const std::string detail = doorkit::Cp437ToUtf8(error.detail());
    std::fprintf(stderr, "VEMOKILL: %s (Runtime error %d)\n", detail.c_str(), error.exit_code());
    doorkit::LogWithoutDoor(doorkit::ExecutableDir(), 0, "VEMOKILL: " + error.reason() + " (" + error.detail() + ")");
    return error.exit_code();
  } catch (const std::exception& error) {
    console.Finish();
    std::fprintf(stderr, "VEMOKILL: %s (Runtime error 217)\n", error.what());
    return 217;
  }
}
