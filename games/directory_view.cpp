// The overview on the main screen and opening a game by number.
//
// Every section of the overview steps three columns per entry from column
// 17, numbers in as many digits as they have, on light grey. Rows that
// have no row below them to wrap to stop taking entries at column 74, so
// nothing runs off the screen.
#include "games/directory_view.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "screens/fields.h"

namespace games {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

using screens::LastColumn;
using screens::LastRow;
using screens::ScreenField;

constexpr const screens::Field& kAllGames = ScreenField("main", "games");
constexpr const screens::Field& kWaiting = ScreenField("main", "waiting");
constexpr const screens::Field& kCallers = ScreenField("main", "mine");
constexpr const screens::Field& kFinished = ScreenField("main", "finished");
constexpr const screens::Field& kNumber = ScreenField("main", "number");
constexpr const screens::Field& kMessage = ScreenField("main", "message");

constexpr int kFirstColumn = kAllGames.column;
constexpr int kStep = 3;
// The last entry of a row leaves room for a two-digit number and "■ ".
constexpr int kLastEntryColumn = LastColumn(kAllGames) - kStep - 1;
constexpr int kWrapColumn = kLastEntryColumn + kStep;
static_assert((kLastEntryColumn - kFirstColumn) % kStep == 0);
static_assert(kWaiting.column == kFirstColumn && kCallers.column == kFirstColumn &&
              kFinished.column == kFirstColumn);
static_assert(LastColumn(kWaiting) == LastColumn(kAllGames) && LastColumn(kCallers) == LastColumn(kAllGames) &&
              LastColumn(kFinished) == LastColumn(kAllGames));
// One row of waiting games for each player count 1 to 5.
static_assert(kWaiting.height == kSlots - 1);

/// One section's write position; `last_row` is the row after which it
/// does not wrap.
struct Cursor {
  int column = kFirstColumn;
  int row;
  int last_row;

  bool Full() const { return row == last_row && column > kLastEntryColumn; }
  void Step() {
    column += kStep;
    if (column >= kWrapColumn && row < last_row) {
      column = kFirstColumn;
      ++row;
    }
  }
};

/// The caller's section colour of a game he plays in.
int CallersColour(const Game& game, int c) {
  int colour = kBrown;
  const int8_t mr_x = game.Slot(1).move;
  if (game.player_count == kSlots) {
    bool all_equal = true;
    for (int k = 2; k <= kSlots; ++k) all_equal = all_equal && game.Slot(k).move == mr_x;
    if (game.Slot(c).move < mr_x || (c == 1 && all_equal)) colour = Blinking(kBrown);
  }
  if (mr_x > 25) colour = kDarkGrey;
  return colour;
}

void Put(doorkit::Door& door, Cursor& at, int colour, int number) {
  if (at.Full()) return;
  door.MoveCursor(at.column, at.row);
  door.SetForeground(colour);
  door.Write(number);
  at.Step();
}

}  // namespace

ListingResults DrawGameList(doorkit::Door& door, const std::string& caller_name) {
  ListingResults r;
  Cursor all{kFirstColumn, kAllGames.row, LastRow(kAllGames)};
  Cursor callers{kFirstColumn, kCallers.row, LastRow(kCallers)};
  Cursor finished{kFirstColumn, kFinished.row, LastRow(kFinished)};
  Cursor waiting[kSlots] = {};
  for (int count = 1; count < kSlots; ++count) {
    const int row = kWaiting.row + count - 1;
    waiting[count] = {kFirstColumn, row, row};
  }

  door.SetBackground(kLightGrey);
  std::vector<ListedGame> found = ListGames();
  auto next = found.begin();
  for (int n = 1; n <= kMaxGameNumber; ++n) {
    if (next != found.end() && next->number == n) {
      const ListedGame& f = *next++;
      CountListed(f, caller_name, r);
      Put(door, all, f.damaged ? kLightRed : kGreen, n);
      if (f.game && !f.damaged) {
        const Game& game = *f.game;
        if (int c = game.SlotOf(caller_name)) Put(door, callers, CallersColour(game, c), n);
        if (game.player_count >= 1 && game.player_count < kSlots)
          Put(door, waiting[game.player_count], kRed, n);
        if (game.Slot(1).move == kGameOverMove) Put(door, finished, kBlack, n);
      }
    }
    door.MoveCursor(all.column, all.row);
    door.SetForeground(kLightGreen);
    door.Write("■ "_cp);
  }
  return r;
}

void RefuseDamagedGame(doorkit::Door& door, int number) {
  door.Log(FilesOf(number).dat + " is damaged: refused");
  door.MoveCursor(kMessage.column, kMessage.row);
  door.SetForeground(kLightRed);
  door.SetBackground(kLightGrey);
  door.Write("Spiel ");
  door.Write(number);
  door.Write(" ist beschädigt - Informiere Sysop"_cp);
  door.Pause(2000);
}

void TellUnreadable(doorkit::Door& door, int number, const std::string& why) {
  door.Log((number > 0 ? FilesOf(number).dat : std::string("the game records")) + ": not read: " + why);
  door.MoveCursor(kMessage.column, kMessage.row);
  door.SetForeground(kLightRed);
  door.SetBackground(kLightGrey);
  if (number > 0) {
    door.Write("Spiel ");
    door.Write(number);
    door.Write(" kann gerade nicht gelesen werden - bitte später nochmal"_cp);
  } else {
    door.Write("Die Spiele können gerade nicht gelesen werden - bitte später nochmal"_cp);
  }
  door.Pause(2000);
}

std::optional<Game> OpenGame(doorkit::Door& door, int number) {
  Game game;
  int err = ENOENT;
  bool loaded = number >= 1 && number <= kMaxGameNumber && Load(game, number, &err);
  if (loaded && game.damaged) {
    RefuseDamagedGame(door, number);
    return std::nullopt;
  }
  if (loaded) return game;
  // A record that is there but cannot be read now (a network file system
  // that lost its server) is no game that does not exist.
  const bool unreadable = !IsMissing(err);
  if (unreadable) {
    TellUnreadable(door, number, std::strerror(err));
  } else {
    door.MoveCursor(kMessage.column, kMessage.row);
    door.SetForeground(kBlue);
    door.SetBackground(kLightGrey);
    door.Write("Dieses Spiel gibt es nicht ! ");
    door.Pause(1000);
  }
  door.MoveCursor(kMessage.column, kMessage.row);
  door.SetForeground(kDarkGrey);
  door.WriteRun(0xC4, unreadable ? kMessage.width : 50);
  door.MoveCursor(kNumber.column + 1, kNumber.row);
  door.SetForeground(kLightBlue);
  door.SetBackground(kLightGrey);
  door.Write("■■"_cp);
  return std::nullopt;
}

std::optional<Game> AskAndOpenGame(doorkit::Door& door) {
  door.SetBackground(kLightGrey);
  door.SetForeground(Blinking(kRed));
  // ">", two digits, "<".
  door.MoveCursor(kNumber.column, kNumber.row);
  door.Write(">");
  door.MoveCursor(LastColumn(kNumber), kNumber.row);
  door.Write("<");
  door.MoveCursor(kNumber.column + 1, kNumber.row);
  door.SetForeground(kRed);
  std::string typed;
  door.EditLine(typed, kNumber.width - 2, "0123456789", "\r", 0xFE);
  int number = typed.empty() ? 0 : std::stoi(typed);
  return OpenGame(door, number);
}

}  // namespace games
