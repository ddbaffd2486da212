// Readers and writer of the logbook and message book.
//
// Both readers fill rows 6 to 23 and wait for a key after a line has gone
// to row 23; later pages use rows 8 to 23. The logbook reader blanks rows
// 6 to 23 between pages, the message-book reader only rows 8 to 23, so the
// book's two header lines stay. Bytes below 32 in a file are shown as
// blanks: they would otherwise reach the caller's terminal as controls.
#include "play/logbook_view.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "games/journal.h"
#include "games/logbook.h"
#include "games/textfile.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

using screens::LastRow;
using screens::ScreenField;

constexpr const screens::Field& kLogText = ScreenField("logkopf", "text");
constexpr const screens::Field& kBookText = ScreenField("notkopf", "text");
constexpr const screens::Field& kMessageLine = ScreenField("gamer1", "message");

constexpr int kFirstRow = kLogText.row;
constexpr int kLastRow = LastRow(kLogText);
constexpr int kLaterPagesRow = 8;
static_assert(kBookText.row == kFirstRow && LastRow(kBookText) == kLastRow);

struct Page {
  int column;
  std::size_t width;
  int blank_from_row;
};
constexpr Page kLogPage{kLogText.column, kLogText.width, kFirstRow};
constexpr Page kBookPage{kBookText.column, kBookText.width, kLaterPagesRow};

// A message typed after "MAIL:" fills the rest of the message line.
constexpr int kMailColumn = kMessageLine.column + 5;
constexpr int kMailLength = 72;
static_assert(kMailColumn + kMailLength == kMessageLine.column + kMessageLine.width);

/// The key at a page break; true when it leaves the reader (Q or Esc).
bool LeavesAtPageBreak(doorkit::Door& door) {
  int key = door.GetKey();
  if (key == 0) {
    door.GetKey();  // an extended key goes on
    return false;
  }
  return key == 'q' || key == 'Q' || key == 27;
}

/// Writes `lines` page by page; `colours` sets the text's colours.
template <typename SetColours>
Reading ShowPaged(doorkit::Door& door, const std::string& text, const Page& page, SetColours colours) {
  int row = kFirstRow;
  for (const std::string& line : games::SplitTextLines(text, page.width)) {
    colours();
    door.MoveCursor(page.column, row);
    door.WriteData(line);
    if (row < kLastRow) {
      ++row;
      continue;
    }
    if (LeavesAtPageBreak(door)) return Reading::kLeft;
    for (int r = page.blank_from_row; r <= kLastRow; ++r) {
      door.MoveCursor(page.column, r);
      door.WriteRun(' ', static_cast<int>(page.width));
    }
    row = kLaterPagesRow;
  }
  return Reading::kToTheEnd;
}

Reading NotFound(doorkit::Door& door, std::string_view what) {
  door.WriteLn(what);
  door.WriteLn();
  door.WriteLn("Informiere Sysop");
  return Reading::kToTheEnd;
}

/// A refusal in the game screen's message line, yellow on brown.
void Refuse(doorkit::Door& door, std::string_view text) {
  door.MoveCursor(kMessageLine.column, kMessageLine.row);
  door.SetForeground(kYellow);
  door.SetBackground(kBrown);  // brown: yellow (14) as a background, its low three bits
  door.Write(text);
}

std::string MessageCharacters() {
  std::string allowed;
  for (int c = 32; c <= 255; ++c) allowed.push_back(static_cast<char>(c));
  return allowed;
}

}  // namespace

Reading ReadLogbook(doorkit::Door& door, const games::Game& game) {
  door.ShowGraph("logkopf");
  door.SetBackground(kBlack);
  auto text = doorkit::ReadSharedFile(game.files.log);
  if (!text) return NotFound(door, "Fahrtenbuch nicht gefunden !");
  return ShowPaged(door, *text, kLogPage, [&door] { door.SetForeground(kGreen); });
}

void WriteMessage(doorkit::Door& door, const games::Game& game, const std::string& caller_name) {
  if (game.SlotOf(caller_name) == 0) {
    // Nothing waits for a key after this, so the refusal stays a while.
    Refuse(door, "Nur Mitspieler dürfen ins Messagebuch schreiben !"_cp);
    door.Pause(2000);
    return;
  }
  door.SetForeground(kYellow);
  door.SetBackground(kBrown);  // brown: yellow (14) as a background, its low three bits
  door.MoveCursor(kMessageLine.column, kMessageLine.row);
  door.WriteRun(0xDB, kMessageLine.width);
  door.MoveCursor(kMessageLine.column, kMessageLine.row);
  door.Write("MAIL:");
  door.MoveCursor(kMailColumn, kMessageLine.row);
  std::string message;
  door.EditLine(message, kMailLength, MessageCharacters(), "\r", '_');
  // Under the game's lock, as every line of a game's books is written.
  auto held = games::LockedGame::Open(game.number());
  if (!held) return;
  games::GameStep step;
  step.messages = games::MessageLines(caller_name, door.clock().Now(), message);
  try {
    games::StoreStep(*held, step);
  } catch (const doorkit::RuntimeError& error) {
    door.Log(game.files.msg + ": a message was not written: " + error.detail());
  }
}

Reading ReadMessageBook(doorkit::Door& door, const games::Game& game, const std::string& caller_name) {
  if (!caller_name.empty() && game.Slot(1).name == caller_name) {
    Refuse(door, "Du darfst das Detektiv Notizbuch nicht lesen!   -  Schreib doch was rein :-))");
    return Reading::kToTheEnd;
  }
  if (game.SlotOf(caller_name) < 2) {
    Refuse(door, "Nur Detektive dürfen das Notizbuch lesen !"_cp);
    return Reading::kToTheEnd;
  }
  door.ShowGraph("notkopf");
  door.SetBackground(kBlack);
  auto text = doorkit::ReadSharedFile(game.files.msg);
  if (!text) return NotFound(door, "Messagebuch nicht gefunden !");
  return ShowPaged(door, *text, kBookPage, [&door] {
    door.SetBackground(kLightGrey);
    door.SetForeground(kDarkGrey);
  });
}

}  // namespace play
