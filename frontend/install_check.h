// The sysop's check of an installation (vemofang --check): everything the
// door would meet on a call, looked at without starting one.
//
// Run in the door directory, it reads what a call reads (the node
// configurations and the screen files in the program's directory, the data
// files, the free space and the file system of the working directory, a
// drop file) and prints one plain line per finding, then a summary:
//
//     ok      vemofang.cf1: node 1, BOXNAME "Meine Mailbox", MAXGAMES 20, ...
//     error   vemofang.cf2: MAXINIT -1: no caller may start a game ...
//     warning PLAYERS.DAT, VEMOFANG.MYS: only sysop can read them (mode 0600) ...
//     vemofang --check: 1 error, 1 warning
//
// Continuation lines of a finding start with blanks. Texts from files are
// shown as UTF-8, control bytes as glyphs. It writes no file, not even the
// kit's log.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace frontend {

struct InstallCheck {
  /// The program's directory with a closing slash: node configurations, GRAPH/.
  std::string program_dir{};
  /// -N; 0 when not given.
  int node = 0;
  /// -D; empty when not given.
  std::string drop_file{};
  /// Now, for the age of the drop file.
  std::time_t now = 0;
  /// Bytes free for this user in a directory; unset: statvfs.
  std::function<std::optional<unsigned long long>(const std::string& dir)> free_bytes{};
};

/// Checks the installation that the door would run on in the working
/// directory. Returns 0 when all is well, 1 when any finding is a warning
/// or an error.
int RunInstallCheck(const InstallCheck& check, std::ostream& out);

}  // namespace frontend
