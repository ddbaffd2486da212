// VEMORECORD, the player-file editor on the sysop's terminal.
#include <string>
#include <vector>

#include "utilities/console/console.h"
#include "utilities/record/record.h"

int main(int argc, char** argv) {
  return console::RunOnConsole("VEMORECORD", std::vector<std::string>(argv, argv + argc),
                               record::RunPlayerEditor);
}
