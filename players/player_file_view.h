// The start-up scan of the player file on the caller's screen.
#pragma once

#include <string>

#include "players/player_file.h"

namespace doorkit {
class Door;
}

namespace players {

/// Clears the screen, scans PLAYERS.DAT for `caller_name` and adds him when
/// he is new (creating the file only when it is missing). A file that exists
/// but cannot be opened ends the program (EndProgram, exit code 0) after a
/// message on the caller's screen.
void ScanAtStartup(doorkit::Door& door, const std::string& caller_name, PlayerSession& session);

}  // namespace players
