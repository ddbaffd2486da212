// VEMORECORD, the player-file editor on the sysop's terminal.
#include <string>
#include <vector>

#include "utilities/sysop/sysop_console.h"
#include "utilities/record/record.h"

int main(int argc, char** argv) {
  return sysop::RunEditor("VEMORECORD", std::vector<std::string>(argv, argv + argc),
                               record::RunPlayerEditor);
}
