// Entering results into the best lists and showing them.
#include "players/best_lists.h"

#include <cerrno>
#include <utility>

#include "doorkit/cp437.h"
#include "doorkit/data_refusal.h"
#include "doorkit/door.h"
#include "doorkit/errors.h"
#include "doorkit/sharedfile.h"
#include "players/results.h"
#include "screens/fields.h"

namespace players {

using screens::LastColumn;
using screens::LastRow;
using screens::ScreenField;
namespace {

using doorkit::operator""_cp;

constexpr std::string_view kCheckDirectory = "Bitte Verzeichnis überprüfen!"_cp;

std::string_view MissingLine(BestList list) {
  return list == BestList::kMrX ? "Datei VEMOFANG.MYS nicht gefunden !!"_cp
                                : "Datei VEMOFANG.DET nicht gefunden !!"_cp;
}

void ShowMissing(doorkit::Door& door, BestList list) {
  door.WriteLn(MissingLine(list));
  door.WriteLn(kCheckDirectory);
}

std::vector<BestListEntry> ToEntries(const std::vector<SlotResult>& results) {
  std::vector<BestListEntry> out;
  out.reserve(results.size());
  // A line end or Ctrl-Z in a name would split or end the list file.
  for (const auto& r : results) out.push_back({doorkit::BlankControls(r.name), ScoreLine(r.score)});
  return out;
}

// The two lists' fields: names from the field's first column, scores from
// a fixed column up to the field's last.
struct ListPlace {
  BestList list;
  const screens::Field& field;
  int score_column;
};
constexpr ListPlace kPlaces[] = {{BestList::kMrX, ScreenField("bestlist", "mrx"), 33},
                                 {BestList::kDetectives, ScreenField("bestlist", "detectives"), 70}};
constexpr const screens::Field& kMessage = ScreenField("bestlist", "message");

// Entry 1 on the first row, entries 2 to 10 from two rows below it.
static_assert(LastRow(kPlaces[0].field) == kPlaces[0].field.row + 10);
static_assert(LastRow(kPlaces[1].field) == kPlaces[1].field.row + 10);

// Draws one list into its field; at most ten entries.
void DrawList(doorkit::Door& door, const std::vector<BestListEntry>& entries, const ListPlace& place) {
  door.SetBackground(7);
  door.SetForeground(14);
  int row = place.field.row;
  const std::size_t name_width = static_cast<std::size_t>(place.score_column - place.field.column);
  const std::size_t score_width = static_cast<std::size_t>(LastColumn(place.field) - place.score_column + 1);
  for (std::size_t k = 1; k <= entries.size() && k <= kBestListEntries; ++k) {
    door.SetForeground(k == 1 ? 14 : k <= 4 ? 11 : k <= 7 ? 9 : 1);
    door.MoveCursor(place.field.column, row);
    door.WriteData(std::string_view(entries[k - 1].name).substr(0, name_width));
    door.MoveCursor(place.score_column, row);
    door.WriteData(std::string_view(entries[k - 1].score).substr(0, score_width));
    row = k == 1 ? place.field.row + 2 : row + 1;
  }
}

}  // namespace

const char* BestListFile(BestList list) {
  return list == BestList::kMrX ? kMysListName : kDetListName;
}

std::vector<BestListEntry> ParseBestList(std::string_view data) {
  std::vector<std::string> lines = doorkit::SplitLines(data, kBestListLines);
  std::vector<BestListEntry> entries;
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
  if (i == line.size()) return 0;
  long value = 0;
  for (; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    value = value * 10 + (line[i] - '0');
    if (value > 32768) return 0;
  }
  if (negative) value = -value;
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

std::string ScoreLine(int16_t score) { return std::to_string(score); }

void InsertResult(std::vector<BestListEntry>& list, const BestListEntry& result) {
  list.resize(kBestListEntries);
  const int16_t value = ScoreValue(result.score);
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
    if (!file && err == ENOENT) {
      file = LockedFile::Open(path, LockedFile::Create::kIfMissing, &err);
      created = true;
    }
  } catch (const doorkit::NotPlainFile&) {
    return UpdateOutcome::kNotPlainFile;
  }
  if (!file) return UpdateOutcome::kUnopenable;
  EnterWaitingResults(*file, path == kMysListName ? ResultFile::kMrXList : ResultFile::kDetectiveList);
  std::vector<BestListEntry> list = EnterIntoList(ParseBestList(file->ReadAll()), ToEntries(results));
  try {
    file->Rewrite(SerializeBestList(list));
  } catch (const doorkit::RuntimeError&) {
    return UpdateOutcome::kNotRewritten;
  }
  return created ? UpdateOutcome::kCreated : UpdateOutcome::kDone;
}

void EnterResults(doorkit::Door& door, BestList list, const std::vector<SlotResult>& results) {
  ReportUpdate(door, list, UpdateBestListFile(BestListFile(list), results));
}

void ReportUpdate(doorkit::Door& door, BestList list, UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kDone:
      return;
    case UpdateOutcome::kNotPlainFile:
      doorkit::ReportNotPlainFile(door, doorkit::NotPlainFile(BestListFile(list)));
      door.WriteLn();
      return;
    default:
      ShowMissing(door, list);
  }
}

void EnterBestLists(doorkit::Door& door, const std::array<SlotResult, 6>& slots) {
  EnterResults(door, BestList::kMrX, {slots[0]});
  EnterResults(door, BestList::kDetectives, std::vector<SlotResult>(slots.begin() + 1, slots.end()));
}

// Both lists' messages side by side fit the message field's two rows.
static_assert(kMessage.height == 2);
static_assert(kPlaces[1].field.column - kPlaces[0].field.column + 36 <= kMessage.width);

void ShowBestLists(doorkit::Door& door) {
  door.ClearScreen();
  door.ShowGraph("bestlist");
  // A list that cannot be read is reported below its own column, starting
  // where the screen left the cursor (the message field).
  const int message_column = door.Column();
  const int message_row = door.Row();
  for (const ListPlace& place : kPlaces) {
    const int column = message_column + place.field.column - kPlaces[0].field.column;
    std::optional<std::string> data;
    try {
      data = doorkit::ReadSharedFile(BestListFile(place.list));
    } catch (const doorkit::NotPlainFile& refused) {
      // The line is too long for the column: it starts at the field's left.
      door.MoveCursor(message_column, message_row + (place.list == BestList::kMrX ? 0 : 1));
      doorkit::ReportNotPlainFile(door, refused);
      continue;
    }
    if (!data) {
      door.MoveCursor(column, message_row);
      door.WriteLn(MissingLine(place.list));
      door.MoveCursor(column, message_row + 1);
      door.WriteLn(kCheckDirectory);
      continue;
    }
    DrawList(door, ParseBestList(*data), place);
  }
  door.WaitKey();
}

}  // namespace players
