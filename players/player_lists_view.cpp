// Player rankings on the caller's screen.
#include "players/player_lists_view.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "screens/fields.h"

namespace players {

using namespace doorkit::colours;

using screens::LastColumn;
using screens::LastRow;
using screens::ScreenField;
namespace {

using doorkit::operator""_cp;

// Used both as the number of places ExchangeSort makes final and as the number of rows drawn, so
// no unsorted entry is shown.
constexpr int kTopRows = 10;

// Both lists' screens have the same fields; the numbers' columns lie
// inside each row's field.
constexpr const screens::Field& kTotal = ScreenField("top10mys", "total");
constexpr const screens::Field& kFirst = ScreenField("top10mys", "first");
constexpr const screens::Field& kOthers = ScreenField("top10mys", "others");
constexpr const screens::Field& kCaller = ScreenField("top10mys", "caller");
constexpr int kNameColumn = kFirst.column;
// The field for the others spans LastRow - row + 1 rows, and the first place adds one: 9 + 1 = 10.
static_assert(LastRow(kOthers) - kOthers.row + 2 == kTopRows);
// DrawRow starts every name at kNameColumn, so the three fields must share that column.
static_assert(kOthers.column == kNameColumn && kCaller.column == kNameColumn);
// Compares addresses, not values: both screens must use the same field entry, which lets the
// constants looked up for top10mys serve top10det too.
static_assert(&ScreenField("top10det", "first") == &kFirst);

// Sets no colours, so the caller has to choose them before each row.
void DrawRow(doorkit::Door& door, int row, const std::string& name, const RoleStats& s) {
  door.MoveCursor(kNameColumn, row);
  door.WriteData(name);
  door.MoveCursor(33, row);
  door.Write(static_cast<long long>(s.highest));
  door.MoveCursor(43, row);
  door.Write(static_cast<long long>(s.lowest));
  door.MoveCursor(53, row);
  door.Write(static_cast<long long>(s.games));
  door.MoveCursor(60, row);
  door.Write(static_cast<long long>(s.sum));
  door.MoveCursor(71, row);
  door.Write(static_cast<long long>(s.average));
}

// Positions count from 1: place 1 has its own colour, then come 2 to 4, 5 to 7, and the rest.
int RowColour(std::size_t position) {
  if (position == 1) return 14;
  if (position <= 4) return 11;
  if (position <= 7) return 9;
  return 1;
}

}  // namespace

void DrawPlayerList(doorkit::Door& door, const PlayerSession& session, Role role) {
  std::vector<ListEntry> entries = ListEntriesFor(ReadPlayers(), role);
  // Places after the tenth stay only partly ordered, which is enough here: they count in the total
  // but are not drawn.
  ExchangeSort(entries, kTopRows);

  door.SetBackground(kLightGrey);
  door.MoveCursor(kTotal.column, kTotal.row);
  door.SetForeground(kGreen);
  door.Write("Total : "_cp);
  door.SetForeground(kLightRed);
  door.Write(static_cast<long long>(entries.size()));
  door.SetForeground(kGreen);
  door.Write(" Players"_cp);

  for (std::size_t p = 1; p <= kTopRows && p <= entries.size(); ++p) {
    // Place 2 falls on the first row of the others field and place 10 eight rows below it, its
    // last row.
    int row = p == 1 ? kFirst.row : kOthers.row + static_cast<int>(p) - 2;
    door.SetBackground(kLightGrey);
    door.SetForeground(RowColour(p));
    DrawRow(door, row, entries[p - 1].name, entries[p - 1].stats);
  }

  // The caller's line: the last record of his name in the file as it is now.
  const ListEntry own = CallersEntry(session, role);
  // The light grey background set above still applies. The caller gets this line even when he is
  // among the ten, and with fewer than ten players the rows between stay as the screen has them.
  door.SetForeground(kLightRed);
  DrawRow(door, kCaller.row, own.name, own.stats);
}

// The screen has to be shown first, because the list is drawn over it; the key wait then keeps it
// up.
void ShowMysList(doorkit::Door& door, const PlayerSession& session) {
  door.ShowGraph("top10mys");
  DrawPlayerList(door, session, Role::kMrX);
  door.WaitKey();
}

// Differs from ShowMysList only in screen and role, as both screens share one field layout.
void ShowDetList(doorkit::Door& door, const PlayerSession& session) {
  door.ShowGraph("top10det");
  DrawPlayerList(door, session, Role::kDetective);
  door.WaitKey();
}

}  // namespace players
