// The all-time best lists VEMOFANG.MYS (Mr. X) and VEMOFANG.DET (detectives).
//
// Format: a CP437 text file with CR LF line ends holding ten entries, each a
// name line and a score line, best first. A score line is a signed decimal
// number or empty (an unused entry); it is read into a 16-bit number (leading
// blanks skipped; anything that is not a whole number in range counts as 0)
// but kept as text: entries are written back exactly as they were read.
// Lines are read up to 255 characters; LF, CR LF or a lone CR ends a line
// and Ctrl-Z ends the file (kBestListLines).
//
// Nothing here waits for a key; the lists on the caller's screen are
// players/best_lists_view.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/base/text_lines.h"
#include "players/player_file.h"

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

/// The entries of a list file, read without a lock (a rewrite is an atomic
/// rename); nullopt when it cannot be opened. A link or no plain file
/// throws doorkit::NotPlainFile.
std::optional<std::vector<BestListEntry>> ReadBestList(BestList list);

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

}  // namespace players
