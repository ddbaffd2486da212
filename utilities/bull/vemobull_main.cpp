// VEMOBULL: writes the best lists as the bulletins VEMOBULL.ASC and
// VEMOBULL.ANS. No arguments, no questions: it runs from a sysop's cron job
// or the BBS's event scheduler as well as by hand.
#include <cstdio>
#include <exception>

#include "doorkit/clock.h"
#include "doorkit/console.h"
#include "doorkit/cp437.h"
#include "doorkit/errors.h"
#include "doorkit/kit_start.h"
#include "doorkit/paths.h"
#include "utilities/bull/bull.h"

int main() {
  auto clock = doorkit::MakeSystemClock();
  doorkit::Console console = doorkit::Console::OnStdout(*clock);
  try {
    const int code = bull::RunBulletinMaker(console);
    console.Finish();
    return code;
  } catch (const doorkit::RuntimeError& error) {
    console.Finish();
    const std::string detail = doorkit::Cp437ToUtf8(error.detail());
    std::fprintf(stderr, "VEMOBULL: %s (Runtime error %d)\n", detail.c_str(), error.exit_code());
    doorkit::LogWithoutDoor(doorkit::ExecutableDir(), 0, "VEMOBULL: " + error.reason() + " (" + error.detail() + ")");
    return error.exit_code();
  } catch (const std::exception& error) {
    console.Finish();
    std::fprintf(stderr, "VEMOBULL: %s (Runtime error 217)\n", error.what());
    return 217;
  }
}
