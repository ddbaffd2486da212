// VEMOBULL: writes the best lists as the bulletins VEMOBULL.ASC and
// VEMOBULL.ANS. No arguments, no questions: it runs from a sysop's cron job
// or the BBS's event scheduler as well as by hand.
#include "doorkit/console.h"
#include "utilities/bull/bull.h"

int main() { return doorkit::RunOnConsole("VEMOBULL", bull::RunBulletinMaker); }
