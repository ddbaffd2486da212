// The all-time best lists VEMOFANG.MYS (Mr. X) and VEMOFANG.DET (detectives).
//
// Format: a CP437 text file with CR LF line ends holding ten entries, each a
// name line and a score line, best first. A score line is a signed decimal
// number or empty (an unused entry); it is read into a 16-bit number (leading
// blanks skipped; anything that is not a whole number in range counts as 0)
// but kept as text: entries are written back exactly as they were read.
// Lines are read up to 255 characters; LF, CR LF or a lone CR ends a line
// and Ctrl-Z ends the file (kBestListLines).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/text_lines.h"
#include "players/player_file.h"

namespace doorkit {
class Door;
}

namespace players {

inline constexpr const char* kMysListName = "VEMOFANG.MYS";
inline constexpr const char* kDetListName = "VEMOFANG.DET";
inline constexpr std::size_t kBestListEntries = 10;
inline constexpr std::size_t kMaxLineLength = 255;
inline constexpr doorkit::LineRules kBestListLines{
    .end = doorkit::LineEnd::kCrOrLf, .eof_mark = true, .max_length = kMaxLineLength};

enum class BestList { kMrX, kDetectives };

/// The file name of a list.
const char* BestListFile(BestList list);

struct BestListEntry {
  std::string name;
  std::string score;
  bool operator==(const BestListEntry&) const = default;
};

/// The entries of a list file in file order; a name line at the very end
/// without its score line gets an empty score.
std::vector<BestListEntry> ParseBestList(std::string_view data);
/// A score line as a number (see the format above).
int16_t ScoreValue(std::string_view line);
/// The twenty lines of `entries`, each with CR LF.
std::string SerializeBestList(const std::vector<BestListEntry>& entries);

/// Enters one result into a list of ten: for positions 1 to 10 in order,
/// the entry there is exchanged with the one in hand (first the new result)
/// when its score is less than the new result's score. Equal scores keep
/// their place ahead of the new result.
void InsertResult(std::vector<BestListEntry>& list, const BestListEntry& result);

/// The list after entering `results` in order into the entries of a file:
/// the first ten entries (padded with empty entries) are the list, and any
/// further entries of the file are entered before the new results, so no
/// result that was stored is lost.
std::vector<BestListEntry> EnterIntoList(std::vector<BestListEntry> file_entries,
                                         const std::vector<BestListEntry>& results);

/// The score line for a result.
std::string ScoreLine(int16_t score);

/// How a locked update of one list file went.
enum class UpdateOutcome {
  kDone,         // entered and rewritten
  kCreated,      // the file was missing: made anew with the results entered
  kUnopenable,   // the file exists but cannot be opened: nothing changed
  kNotRewritten, // the rewrite failed: the file keeps its old contents
  kNotPlainFile  // the name is a link or no plain file: refused, untouched
};

/// Enters `results` in order into the list file at `path` under one lock.
UpdateOutcome UpdateBestListFile(const std::string& path, const std::vector<SlotResult>& results);

/// Enters results into a list; any failure shows the list's two-line
/// message at the cursor.
void EnterResults(doorkit::Door& door, BestList list, const std::vector<SlotResult>& results);

/// Shows what EnterResults shows at the cursor for an update of `list`
/// that went as `outcome` (nothing for kDone).
void ReportUpdate(doorkit::Door& door, BestList list, UpdateOutcome outcome);

/// Game end: Mr. X (slot 1) into VEMOFANG.MYS, then the detectives (slots 2
/// to 6, in slot order) into VEMOFANG.DET.
void EnterBestLists(doorkit::Door& door, const std::array<SlotResult, 6>& slots);

/// Menu key A: clears the screen, shows "bestlist", writes both lists over
/// it and waits for a key.
void ShowBestLists(doorkit::Door& door);

}  // namespace players
