// The player file PLAYERS.DAT as the door uses it: the caller found or added
// at start-up, and the statistics of a finished game added to the records of
// its six players.
//
// Every change is one locked read-modify-write of the whole file with an
// atomic rewrite (doorkit/files/sharedfile.h), so games ending on several nodes at
// once are all counted. The file may hold any number of records. Nothing
// here waits for a key; the start-up scan on the caller's screen is
// players/player_file_view.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "players/player_record.h"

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

/// The most records a start scans. A file the door grew itself stays far
/// below it (the record number is 16 bits, so the door numbers 32767
/// players, and the largest boards have a few thousand); a larger file is
/// planted or damaged. Reading one costs seconds and the memory of the
/// whole file on every start, so the scan is refused and the file left as
/// it is for the sysop.
inline constexpr std::size_t kMaxPlayerRecords = 100'000;

/// Whether a player file of `bytes` bytes holds more records than a start scans.
inline bool PlayerFileTooLarge(long long bytes) {
  return bytes > static_cast<long long>(kMaxPlayerRecords * kPlayerRecordSize);
}

/// What the log-on found in PLAYERS.DAT.
struct LogOn {
  enum class Outcome {
    kFound,       // `record` at `position` is the caller's (the last of his name)
    kAdded,       // he was new: `record` was appended at `position`
    kUnopenable,  // the file exists but cannot be opened (errno in `err`)
    kTooLarge,    // more than kMaxPlayerRecords records (`count`): not read, untouched
  };
  Outcome outcome = Outcome::kUnopenable;
  int err = 0;
  std::size_t count = 0;  // records in the file as read
  int position = 0;       // 1-based
  PlayerRecord record;
  /// kAdded: an earlier player whose name is the caller's but for case and
  /// blanks at either end ("PAUL KRAUS" beside "Paul Kraus"); empty if none.
  std::string look_alike;
};

/// Finds `caller_name` in PLAYERS.DAT under its lock and adds him when he
/// is new (creating the file only when it is missing; creating it anew when
/// it cannot be opened would wipe every player). Results of finished games
/// that a killed door left waiting are entered first. A name that is a
/// link or no plain file throws doorkit::NotPlainFile: it is never read or
/// replaced. A file with more than kMaxPlayerRecords records is not read
/// (kTooLarge).
LogOn LogOnPlayer(const std::string& caller_name);

/// Adds one finished game with score `score` in `role` to every record named
/// `name` (exact comparison). Returns whether any record changed.
bool ApplyGameResult(std::vector<PlayerRecord>& records, const std::string& name, int16_t score,
                     Role role);

/// Adds a finished game to PLAYERS.DAT: slot 1 as Mr. X, slots 2 to 6 as
/// detectives, in that order, under one lock. A missing, unopenable or too
/// large file is left alone without a message.
void UpdateStatistics(const std::array<SlotResult, 6>& slots);

}  // namespace players
