// Entering results into the best lists with what the caller is told, and
// showing them.
#include "players/best_lists_view.h"

#include <optional>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "doorkit/files/sharedfile.h"
#include "screens/fields.h"

namespace players {

using namespace doorkit::colours;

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
  door.SetBackground(kLightGrey);
  door.SetForeground(kYellow);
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
    case UpdateOutcome::kCreated:
      // Made anew with this game's results in it: the sysop should learn
      // the old list is gone.
      door.Log(std::string(BestListFile(list)) + " was missing at a game's end: made anew with this game's results");
      ShowMissing(door, list);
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
    std::optional<std::vector<BestListEntry>> entries;
    try {
      entries = ReadBestList(place.list);
    } catch (const doorkit::NotPlainFile& refused) {
      // The line is too long for the column: it starts at the field's left.
      door.MoveCursor(message_column, message_row + (place.list == BestList::kMrX ? 0 : 1));
      doorkit::ReportNotPlainFile(door, refused);
      continue;
    }
    if (!entries) {
      door.MoveCursor(column, message_row);
      door.WriteLn(MissingLine(place.list));
      door.MoveCursor(column, message_row + 1);
      door.WriteLn(kCheckDirectory);
      continue;
    }
    DrawList(door, *entries, place);
  }
  door.WaitKey();
}

}  // namespace players
