// VEMOBULL: writes the best lists as the bulletins VEMOBULL.ASC and
// VEMOBULL.ANS. No options but --help and --version, no questions: it runs from a sysop's cron job
// or the BBS's event scheduler as well as by hand.
#include <string>
#include <vector>

#include "doorkit/kit/console.h"
#include "doorkit/kit/options.h"
#include "doorkit/files/paths.h"
#include "utilities/bull/bull.h"

int main(int argc, char** argv) {
  if (argc > 0) doorkit::NoteInvokedAs(argv[0]);
  if (const auto answered = doorkit::AnswerStandardOptions(
          std::vector<std::string>(argv, argv + argc), "vemobull",
          "usage: vemobull [--help] [--version]\n"
          "  Writes the best lists as VEMOBULL.ASC and VEMOBULL.ANS into BULLPATH of vemofang.cfg\n"
          "  in the working directory (the door directory). No questions: for cron or the BBS's\n"
          "  events. Exit code 0, or a DOS error.\n"))
    return *answered;
  return doorkit::RunOnConsole("VEMOBULL", bull::RunBulletinMaker);
}
