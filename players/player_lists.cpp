// Player rankings drawn from PLAYERS.DAT, which is read without a lock: a
// rewrite is an atomic rename, so a reader always sees one whole version.
#include "players/player_lists.h"

#include <utility>

#include "doorkit/cp437.h"
#include "doorkit/door.h"
#include "doorkit/sharedfile.h"
#include "screens/fields.h"

namespace players {

using screens::LastColumn;
using screens::LastRow;
using screens::ScreenField;
namespace {

using doorkit::operator""_cp;

constexpr int kTopRows = 10;

// Both lists' screens have the same fields; the numbers' columns lie
// inside each row's field.
constexpr const screens::Field& kTotal = ScreenField("top10mys", "total");
constexpr const screens::Field& kFirst = ScreenField("top10mys", "first");
constexpr const screens::Field& kOthers = ScreenField("top10mys", "others");
constexpr const screens::Field& kCaller = ScreenField("top10mys", "caller");
constexpr int kNameColumn = kFirst.column;
static_assert(LastRow(kOthers) - kOthers.row + 2 == kTopRows);
static_assert(kOthers.column == kNameColumn && kCaller.column == kNameColumn);
static_assert(&ScreenField("top10det", "first") == &kFirst);

// The records in file order; none when the file cannot be opened.
std::vector<PlayerRecord> ReadPlayers() {
  auto data = doorkit::ReadSharedFile(kPlayerFileName);
  return data ? ParsePlayerFile(*data) : std::vector<PlayerRecord>{};
}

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

int RowColour(std::size_t position) {
  if (position == 1) return 14;
  if (position <= 4) return 11;
  if (position <= 7) return 9;
  return 1;
}

}  // namespace

std::vector<ListEntry> ListEntriesFor(const std::vector<PlayerRecord>& records, Role role) {
  std::vector<ListEntry> entries;
  entries.reserve(records.size());
  for (const auto& r : records) entries.push_back({r.Name(), StatsFor(r, role)});
  return entries;
}

void ExchangeSort(std::vector<ListEntry>& entries, std::size_t rows) {
  // Pass i never touches positions before i, so after `rows` passes the
  // first `rows` positions hold what the full procedure gives.
  const std::size_t n = entries.size();
  for (std::size_t i = 0; i + 1 < n && i < rows; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (entries[i].stats.average < entries[j].stats.average) std::swap(entries[i], entries[j]);
}

void DrawPlayerList(doorkit::Door& door, const PlayerSession& session, Role role) {
  std::vector<ListEntry> entries = ListEntriesFor(ReadPlayers(), role);
  ExchangeSort(entries, kTopRows);

  door.SetBackground(7);
  door.MoveCursor(kTotal.column, kTotal.row);
  door.SetForeground(2);
  door.Write("Total : "_cp);
  door.SetForeground(12);
  door.Write(static_cast<long long>(entries.size()));
  door.SetForeground(2);
  door.Write(" Players"_cp);

  for (std::size_t p = 1; p <= kTopRows && p <= entries.size(); ++p) {
    int row = p == 1 ? kFirst.row : kOthers.row + static_cast<int>(p) - 2;
    door.SetBackground(7);
    door.SetForeground(RowColour(p));
    DrawRow(door, row, entries[p - 1].name, entries[p - 1].stats);
  }

  // The caller's line: the last record of his name in the file as it is now.
  ListEntry own{session.logon_record.Name(), StatsFor(session.logon_record, role)};
  for (const auto& e : ListEntriesFor(ReadPlayers(), role))
    if (e.name == session.caller_name) own = e;
  door.SetForeground(12);
  DrawRow(door, kCaller.row, own.name, own.stats);
}

void ShowMysList(doorkit::Door& door, const PlayerSession& session) {
  door.ShowGraph("top10mys");
  DrawPlayerList(door, session, Role::kMrX);
  door.WaitKey();
}

void ShowDetList(doorkit::Door& door, const PlayerSession& session) {
  door.ShowGraph("top10det");
  DrawPlayerList(door, session, Role::kDetective);
  door.WaitKey();
}

}  // namespace players
