/*
 * Draws the two league pages from what ReadBoardLeague returns, and the main menu's line for the
 * key. ShowLeague has rankings and best lists turned into plain rows of text and number, which a
 * single drawer paints into either column. Names are fitted to the column before drawing, so the
 * board stays readable when a long name is cut. Both pages keep the same order: clear, graph, two
 * columns, message line, key.
 */
#include "utilities/league/league_view.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <vector>

#include "doorkit/kit/door.h"
#include "doorkit/terminal/cp437.h"
#include "screens/fields.h"
#include "utilities/league/league.h"

namespace league {

using doorkit::operator""_cp;

namespace {

// The two columns of both pages, as on the best lists.
struct Column {
  // A reference in a constexpr table must refer to an object with static storage.
  const screens::Field& field;
  int number_column;
};
constexpr Column kColumns[] = {{screens::ScreenField("liga", "mrx"), 33},
                               {screens::ScreenField("liga", "detectives"), 70}};
constexpr const screens::Field& kLine = screens::ScreenField("liga", "message");

struct Row {
  std::string who;
  int number;
};

void DrawColumn(doorkit::Door& door, const std::vector<Row>& rows, const Column& c) {
  door.SetBackground(7);
  // One cell stays free between name and number: a field from column 7 with its number at 33 gives
  // 33 - 7 - 1 = 25 characters.
  const auto name_width = static_cast<std::size_t>(c.number_column - c.field.column - 1);
  const auto number_width = static_cast<std::size_t>(screens::LastColumn(c.field) - c.number_column + 1);
  int row = c.field.row;
  for (std::size_t k = 1; k <= rows.size() && k <= kBestEntries; ++k) {
    door.SetForeground(k == 1 ? 14 : k <= 4 ? 11 : k <= 7 ? 9 : 1);
    door.MoveCursor(c.field.column, row);
    door.WriteData(std::string_view(rows[k - 1].who).substr(0, name_width));
    door.MoveCursor(c.number_column, row);
    door.WriteData(std::to_string(rows[k - 1].number).substr(0, number_width));
    // The leader stands apart: with the field at row 8, the entries go to rows 8, 10, 11, 12 and
    // so on.
    row = k == 1 ? c.field.row + 2 : row + 1;
  }
}

void Line(doorkit::Door& door, std::string_view text, int colour) {
  door.SetBackground(7);
  door.SetForeground(colour);
  // One cell at either end of the field stays free, hence + 1 here and - 2 in the width.
  door.MoveCursor(kLine.column + 1, kLine.row);
  door.WriteData(text.substr(0, static_cast<std::size_t>(kLine.width - 2)));
}

std::vector<Row> Ranked(const LeagueView& v, players::Role role, std::size_t width) {
  std::vector<Row> rows;
  for (const LeaguePlayer* p : Ranking(v.players, role, kBestEntries))
    rows.push_back({PlayerAtBoard(p->standing.name, v.BoardName(p->board), width),
                    (role == players::Role::kMrX ? p->standing.mrx : p->standing.detective).average});
  return rows;
}

std::vector<Row> Best(const LeagueView& v, const std::vector<LeagueBest>& list, std::size_t width) {
  std::vector<Row> rows;
  for (const LeagueBest& b : list)
    rows.push_back({PlayerAtBoard(b.entry.name, v.BoardName(b.board), width), b.entry.score});
  return rows;
}

}  // namespace

std::string Stand(int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  char text[40];
  // A year that does not fit into tm makes gmtime_r fail; the caller then gets the empty text.
  if (gmtime_r(&t, &tm) == nullptr || std::strftime(text, sizeof text, "%d.%m.%Y %H:%M UTC", &tm) == 0) return "";
  return text;
}

std::string PlayerAtBoard(const std::string& name, const std::string& board, std::size_t width) {
  constexpr std::string_view kAt = " @ ";
  if (name.size() + kAt.size() + board.size() <= width) return name + std::string(kAt) + board;
  // Too long: the name gives way down to what leaves the board 8
  // characters, then the board the rest.
  const std::size_t board_room = std::min<std::size_t>(board.size(), 8);
  // The sizes are unsigned, so the comparison keeps a narrow width from wrapping round. With width
  // 25, a 28-character name and "Nord-Box", the name gets 25 - 3 - 8 = 14.
  const std::size_t name_room = width > kAt.size() + board_room ? width - kAt.size() - board_room : 0;
  std::string shown = name.substr(0, name_room);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  shown += kAt;
  // Room the name did not use goes to the board: "Karl" and the separator take 7 of 25, so 18
  // characters of the board fit.
  shown += board.substr(0, width > shown.size() ? width - shown.size() : 0);
  // Takes effect only where the width is smaller than the separator itself.
  return shown.substr(0, width);
}

void ShowLeague(doorkit::Door& door) {
  const std::optional<LeagueView> view = ReadBoardLeague();
  // Taken from the first column but used for both, so the two must stay equally wide; otherwise
  // DrawColumn cuts plainly and the board's name suffers.
  const auto width = static_cast<std::size_t>(kColumns[0].number_column - kColumns[0].field.column - 1);
  door.ClearScreen();
  door.ShowGraph("liga");
  if (!view) {
    Line(door, "Die Liga ist noch nicht eingetroffen: VEMOLIGA.DAT fehlt."_cp, 4);
    door.WaitKey();
    return;
  }
  DrawColumn(door, Ranked(*view, players::Role::kMrX, width), kColumns[0]);
  DrawColumn(door, Ranked(*view, players::Role::kDetective, width), kColumns[1]);
  Line(door,
       "Liga " + view->league + ": " + std::to_string(view->boards.size()) +
           (view->boards.size() == 1 ? " Box" : " Boxen") + ", Stand " + Stand(view->time),
       0);
  door.WaitKey();

  door.ClearScreen();
  door.ShowGraph("ligabest");
  DrawColumn(door, Best(*view, view->best_mrx, width), kColumns[0]);
  DrawColumn(door, Best(*view, view->best_detectives, width), kColumns[1]);
  std::string boards = "Boxen:";
  for (std::size_t i = 0; i < view->boards.size(); ++i)
    boards += (i == 0 ? " " : ", ") + view->boards[i].name + " (" + std::to_string(view->boards[i].players) + ")";
  Line(door, boards, 0);
  door.WaitKey();
}

void ShowLeagueKey(doorkit::Door& door) {
  constexpr const screens::Field& kMessage = screens::ScreenField("main", "message");
  door.MoveCursor(kMessage.column, kMessage.row);
  door.SetBackground(7);
  door.SetForeground(4);
  door.Write("L");
  door.SetForeground(0);
  door.Write(" Liga der Boxen: Ranglisten und Bestenlisten aller Boxen");
}

}  // namespace league
