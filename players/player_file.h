// The player file PLAYERS.DAT as the door uses it: the caller found or added
// at start-up, and the statistics of a finished game added to the records of
// its six players.
//
// Every change is one locked read-modify-write of the whole file with an
// atomic rewrite (doorkit/sharedfile.h), so games ending on several nodes at
// once are all counted. The file may hold any number of records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "players/player_record.h"

namespace doorkit {
class Door;
}

namespace players {

inline constexpr const char* kPlayerFileName = "PLAYERS.DAT";

/// What the call keeps of the player file: the caller's name and his record
/// as found or added at log-on (the player lists fall back on it).
struct PlayerSession {
  std::string caller_name;
  int position = 0;  // 1-based record position at log-on; 0: none
  PlayerRecord logon_record;
};

/// A finished game's slot as the statistics and best lists see it.
struct SlotResult {
  std::string name;
  int16_t score = 0;
};

/// Clears the screen, scans PLAYERS.DAT for `caller_name` and adds him when
/// he is new (creating the file only when it is missing). A file that exists
/// but cannot be opened ends the program (EndProgram, exit code 0) after a
/// message on the caller's screen.
void ScanAtStartup(doorkit::Door& door, const std::string& caller_name, PlayerSession& session);

/// Adds one finished game with score `score` in `role` to every record named
/// `name` (exact comparison). Returns whether any record changed.
bool ApplyGameResult(std::vector<PlayerRecord>& records, const std::string& name, int16_t score,
                     Role role);

/// Adds a finished game to PLAYERS.DAT: slot 1 as Mr. X, slots 2 to 6 as
/// detectives, in that order, under one lock. A missing or unopenable file
/// is left alone without a message.
void UpdateStatistics(const std::array<SlotResult, 6>& slots);

}  // namespace players
