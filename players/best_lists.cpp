// The best-list files: their format, and results entered under the lock.
#include "players/best_lists.h"

#include <cerrno>
#include <utility>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "players/results.h"

namespace players {
namespace {

std::vector<BestListEntry> ToEntries(const std::vector<SlotResult>& results) {
  std::vector<BestListEntry> out;
  out.reserve(results.size());
  // A line end or Ctrl-Z in a name would split or end the list file.
  for (const auto& r : results) out.push_back({doorkit::BlankControls(r.name), ScoreLine(r.score)});
  return out;
}

}  // namespace

const char* BestListFile(BestList list) {
  return list == BestList::kMrX ? kMysListName : kDetListName;
}

std::vector<BestListEntry> ParseBestList(std::string_view data) {
  std::vector<std::string> lines = doorkit::SplitLines(data, kBestListLines);
  std::vector<BestListEntry> entries;
  // Rounds up, because an odd line count means a last name without a score: three lines make two
  // entries.
  entries.reserve((lines.size() + 1) / 2);
  for (std::size_t i = 0; i < lines.size(); i += 2)
    entries.push_back({std::move(lines[i]), i + 1 < lines.size() ? std::move(lines[i + 1]) : std::string()});
  return entries;
}

int16_t ScoreValue(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  // An empty line, blanks alone or a lone sign have no digits and count as 0.
  if (i == line.size()) return 0;
  long value = 0;
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    value = value * 10 + (line[i] - '0');
    // Checked after each digit, so value never exceeds 327689 and cannot overflow, however long
    // the line. The limit is 32768 rather than 32767 because "-32768" must still pass; the sign is
    // applied later.
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
  // Catches 32768 without a minus, which the loop lets through.
  if (value > 32767) return 0;
  return static_cast<int16_t>(value);
}

std::string SerializeBestList(const std::vector<BestListEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    out += e.name;
    out += "\r\n";
    out += e.score;
    out += "\r\n";
  }
  return out;
}

std::optional<std::vector<BestListEntry>> ReadBestList(BestList list) {
  auto data = doorkit::ReadSharedFile(BestListFile(list));
  if (!data) return std::nullopt;
  return ParseBestList(*data);
}

std::string ScoreLine(int16_t score) { return std::to_string(score); }

void InsertResult(std::vector<BestListEntry>& list, const BestListEntry& result) {
  // Pads a short list, so the loop below has ten positions to fill.
  list.resize(kBestListEntries);
  const int16_t value = ScoreValue(result.score);
  // The comparison stays with the new score even after the first exchange. Entering N:300 into
  // A:500, B:100, C:200 puts N in B's place, B in C's and C in the fourth, though B is below C.
  // What is in hand after the tenth position is dropped.
  BestListEntry in_hand = result;
  for (auto& entry : list) {
    // Position p has not been touched before its turn, so its score line is
    // still the one it was read with.
    if (ScoreValue(entry.score) < value) std::swap(entry, in_hand);
  }
}

std::vector<BestListEntry> EnterIntoList(std::vector<BestListEntry> file_entries,
                                         const std::vector<BestListEntry>& results) {
  std::vector<BestListEntry> pending;
  // The surplus must be copied out before the resize below cuts it off.
  if (file_entries.size() > kBestListEntries)
    pending.assign(file_entries.begin() + kBestListEntries, file_entries.end());
  file_entries.resize(kBestListEntries);
  for (const auto& e : pending) InsertResult(file_entries, e);
  for (const auto& e : results) InsertResult(file_entries, e);
  return file_entries;
}

UpdateOutcome UpdateBestListFile(const std::string& path, const std::vector<SlotResult>& results) {
  using doorkit::LockedFile;
  int err = 0;
  bool created = false;
  std::optional<LockedFile> file;
  try {
    file = LockedFile::Open(path, LockedFile::Create::kNo, &err);
    // Only a missing file is created; any other error leaves `file` empty and ends as kUnopenable.
    if (!file && err == ENOENT) {
      file = LockedFile::Open(path, LockedFile::Create::kIfMissing, &err);
      created = true;
    }
  } catch (const doorkit::NotPlainFile&) {
    return UpdateOutcome::kNotPlainFile;
  }
  if (!file) return UpdateOutcome::kUnopenable;
  // Must run before ReadAll, so that the list is built from the file as this call leaves it. Any
  // path other than the exact text of kMysListName counts as the detectives' list.
  EnterWaitingResults(*file, path == kMysListName ? ResultFile::kMrXList : ResultFile::kDetectiveList);
  std::vector<BestListEntry> list = EnterIntoList(ParseBestList(file->ReadAll()), ToEntries(results));
  try {
    file->Rewrite(SerializeBestList(list));
  } catch (const doorkit::RuntimeError&) {
    return UpdateOutcome::kNotRewritten;
  }
  return created ? UpdateOutcome::kCreated : UpdateOutcome::kDone;
}

}  // namespace players
