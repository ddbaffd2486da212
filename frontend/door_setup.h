// `vemofang --setup DIR`: a door directory made from an installation in
// the system's places (the Debian package: the programs in
// /usr/lib/vemofang, the screen files and the configuration templates in
// /usr/share/vemofang).
//
// The directory gets links to the five programs (a program started through
// its link takes the link's directory for its door directory, so the
// configuration, the screens and the log are found there), a link to the
// screen files, the node configurations vemofang.cf1 to vemofang.cf9, the
// bulletin maker's vemofang.cfg and the two empty best lists. Whatever is
// there already is kept as it is: a sysop's configuration, games and
// players are never overwritten, and an upgrade of the package changes the
// programs and screens behind the links only.
#pragma once

#include <ostream>
#include <string>

namespace frontend {

struct DoorSetup {
  std::string door_dir;     // the directory to make or complete
  std::string program_dir;  // where the installed programs are, with a closing '/'
  std::string share_dir;    // where the screens and templates are, with a closing '/'
};

/// The share directory of the programs in `program_dir`: the system's
/// <prefix>/share/vemofang/ beside <prefix>/lib/vemofang/, else
/// `program_dir` itself (a door directory made by cmake --install).
std::string ShareDirFor(const std::string& program_dir);

/// Makes or completes the door directory; one line per thing made or kept
/// on `out`, problems on `err`. Returns the exit code: 0, or 1 when
/// something could not be made.
int RunDoorSetup(const DoorSetup& setup, std::ostream& out, std::ostream& err);

}  // namespace frontend
