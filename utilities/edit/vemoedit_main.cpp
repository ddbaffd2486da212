// VEMOEDIT, the game editor on the sysop's terminal.
#include <string>
#include <vector>

#include "utilities/sysop/sysop_console.h"
#include "utilities/edit/edit.h"

int main(int argc, char** argv) {
  return sysop::RunEditor("VEMOEDIT", std::vector<std::string>(argv, argv + argc), edit::RunGameEditor);
}
