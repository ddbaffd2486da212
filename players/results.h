// A finished game's results on their way into the player file and the two
// best lists, each exactly once, whatever instant a door is killed at.
//
// A game's end stores its record, its logbook lines and three notes in one
// step (games/journal.h): ".GAMEnnnn.<id>.PLY" with the six results for
// PLAYERS.DAT, ".GAMEnnnn.<id>.MYS" with Mr. X's for VEMOFANG.MYS and
// ".GAMEnnnn.<id>.DET" with the detectives' for VEMOFANG.DET (<id> is 16
// random hex digits, so a later game of the same number never meets them).
// Whoever next holds one of those files' lock to write it enters the waiting
// notes first, in name order, and removes each. Before a note's result is
// written into its file, the note is rewritten with the fingerprints of the
// file before and after; so a note found again after a kill tells whether
// its result is in (the file is the "after") or not (the "before"), and is
// never entered twice. A note of a game whose step is still being stored
// (its journal is there) waits for it.
//
//     "VEMO-RESULTS 1\n"
//     "S <score> <name length>\n" + name + "\n"   one per result, slot order
//     "P <before> <after>\n"                       once prepared (hex)
//     "E\n"
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "players/player_file.h"

namespace doorkit {
class LockedFile;
}

namespace players {

enum class ResultFile { kPlayers, kMrXList, kDetectiveList };

/// The three notes a game's end leaves (name, contents).
std::vector<std::pair<std::string, std::string>> ResultNotes(int game_number,
                                                             const std::array<SlotResult, 6>& slots);

/// One note read back.
struct ResultNote {
  std::vector<SlotResult> results;
  std::optional<std::pair<uint64_t, uint64_t>> prepared;  // fingerprints before and after
};
std::optional<ResultNote> ParseResultNote(std::string_view bytes);
std::string ResultNoteText(const ResultNote& note);

/// The fingerprint of a file's contents.
uint64_t Fingerprint(std::string_view contents);

/// What entering the waiting notes did.
struct EntryResult {
  int entered = 0;  // results written into the file
  int dropped = 0;  // notes removed without entering: unreadable, or the
                    // file was changed by something that does not enter notes
};

/// Whether the working directory (as the current DirectoryListingScope saw
/// it) holds a note waiting for `target`. A note made after that look is
/// entered by whoever next writes the file, as every note is.
bool ResultsWaiting(ResultFile target);

/// Enters the notes waiting for `target` into `file`, whose lock the caller
/// holds, and removes them. An I/O error throws doorkit::RuntimeError; the
/// note then stays and is entered next time.
EntryResult EnterWaitingResults(doorkit::LockedFile& file, ResultFile target);

/// Locks the target's file, enters the waiting notes, lets go. A missing best
/// list is made (empty, then the results); a missing player file waits.
/// Returns nullopt when the file cannot be opened (errno in `*err`); a link
/// or no plain file throws doorkit::NotPlainFile.
std::optional<EntryResult> EnterWaitingResults(ResultFile target, int* err = nullptr);

}  // namespace players
