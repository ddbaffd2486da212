// One step of a game stored in all its files or in none.
//
// A move, an exchange, a gamble, a game's end or a time-out changes the
// game record and appends to the logbook, the travel record or the message
// book; a game's end also leaves notes for the player file and the best
// lists. No file system renames several files at once, so the step is
// written down first, whole, in the game's journal ".GAMEnnnn.JNL"; then the
// files are changed, the record last; then the journal goes. A door killed
// at any instant leaves either no journal (the step is in none of the files,
// or in all) or a journal, and the next one to take the game's lock
// completes the step from it before it reads anything: appends are made
// again from the length each file had, the record is written again, notes
// that are missing are made. Only the holder of the game record's lock
// reads or writes the journal.
//
//     .GAMEnnnn.JNL, bytes:
//       "VEMO-STEP 1\n"
//       "R <n>\n" + n bytes + "\n"                  the record's new bytes
//       "A <part> <old length> <n>\n" + n + "\n"     an append to part L, T or M
//       "N <name length> <n>\n" + name + n + "\n"    a note file to make if missing
//       "E\n"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "games/gamerecord.h"

namespace doorkit {
class LockedFile;
}

namespace games {

/// What one step changes in a game's files.
struct GameStep {
  std::string record;    // the record's new bytes; empty: the record stays
  std::string logbook;   // lines to append to GAMEnnnn.LOG
  std::string travel;    // lines to append to GAMEnnnn.TIM
  std::string messages;  // lines to append to GAMEnnnn.MSG
  /// Files to make in the working directory, each only if it is not there
  /// (a game's end leaves its results for the player file and best lists).
  std::vector<std::pair<std::string, std::string>> notes;
};

/// The journal's name for a game.
std::string JournalName(const GameFiles& files);

/// The journal's bytes for a step whose appends start at these lengths.
struct AppendStart {
  long long logbook = 0, travel = 0, messages = 0;
};
std::string JournalText(const GameStep& step, const AppendStart& start);

/// A journal read back: the step and where its appends start. nullopt for
/// bytes that are no whole journal.
struct Journal {
  GameStep step;
  AppendStart start;
};
std::optional<Journal> ParseJournal(std::string_view bytes);

/// Stores `step` in game `locked` (whose record's lock the caller holds):
/// the journal, then the appends, the notes and the record, then the
/// journal goes; `locked` then holds the new record. When the journal
/// cannot be written, or a file fails before the record is written, every
/// file is left as it was and doorkit::RuntimeError is thrown. A logbook,
/// travel record or message book that is missing only misses its lines.
void StoreStep(LockedGame& locked, const GameStep& step);

/// Completes the step a killed door left in the journal of the game whose
/// record's lock the caller holds in `record` (nothing when there is none).
/// A journal that is no whole journal is removed. Returns what it did, for
/// the log (empty: there was nothing to do). LockedGame::Open calls it.
std::string CompletePendingStep(doorkit::LockedFile& record, const GameFiles& files);

}  // namespace games
