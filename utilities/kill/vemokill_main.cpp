// VEMOKILL: deletes the files of every finished game in the working
// directory. No arguments, no questions: it runs from a sysop's cron job or
// the BBS's event scheduler as well as by hand.
#include "doorkit/console.h"
#include "utilities/kill/kill.h"

int main() { return doorkit::RunOnConsole("VEMOKILL", kill_tool::RunGameRemover); }
