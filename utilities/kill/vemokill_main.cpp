// VEMOKILL: deletes the files of every finished game in the working
// directory. No arguments, no questions: it runs from a sysop's cron job or
// the BBS's event scheduler as well as by hand.
#include "doorkit/console.h"
#include "doorkit/kit_start.h"
#include "doorkit/paths.h"
#include "utilities/kill/kill.h"

int main() {
  return doorkit::RunOnConsole("VEMOKILL", [](doorkit::Console& console) {
    return kill_tool::RunGameRemover(console, [](const std::string& line) {
      doorkit::LogWithoutDoor(doorkit::ExecutableDir(), 0, "VEMOKILL: " + line);
    });
  });
}
