// VEMOKILL: deletes the files of every finished game in the working
// directory. No options but --help and --version, no questions: it runs from a sysop's cron job or
// the BBS's event scheduler as well as by hand.
#include <string>
#include <vector>

#include "doorkit/kit/console.h"
#include "doorkit/kit/kit_start.h"
#include "doorkit/kit/options.h"
#include "doorkit/files/paths.h"
#include "utilities/kill/kill.h"

int main(int argc, char** argv) {
  if (argc > 0) doorkit::NoteInvokedAs(argv[0]);
  if (const auto answered = doorkit::AnswerStandardOptions(
          std::vector<std::string>(argv, argv + argc), "vemokill",
          "usage: vemokill [--help] [--version]\n"
          "  Deletes the four files of every finished game in the working directory (the door\n"
          "  directory). No questions: for cron or the BBS's events. Exit code 0, or a DOS error.\n"))
    return *answered;
  return doorkit::RunOnConsole("VEMOKILL", [](doorkit::Console& console) {
    return kill_tool::RunGameRemover(console, [](const std::string& line) {
      doorkit::LogWithoutDoor(doorkit::ExecutableDir(), 0, "VEMOKILL: " + line);
    });
  });
}
