// Whole calls, in-process with the built screen files, in ANSI and AVATAR:
// the caller gets only what changes his screen, and after every flush his
// terminal shows exactly what a caller who got every byte as the door wrote
// it would see (the door's own screen): every cell, and the cursor where
// the door has it or, while it waits for a key outside a field, at its
// resting place. Three terminals are checked: a BBS terminal that wraps at
// once after column 80, one that holds the wrap there, as xterm-like
// terminals do, and one behind a host that puts a CR before every LF
// (ENiGMA's stdio doors): it shows the same screens as the bytes untouched.
// AVATAR calls are also shown as qodem shows them: the same pictures. On a
// terminal of 24 rows (a status line) every row the caller sees is a row of
// the door's screen, in order, and nothing else.
//
// The calls go through the main menu, the player and best lists, the help
// pages, starting and joining, the game screen with its views (points, move
// table, maps, logbook, message book), travel with its animations, the
// gamble and a capture with its three screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "doorkit/base/errors.h"
#include "doorkit/terminal/fit_rows.h"
#include "doorkit/terminal/frame.h"
#include "doorkit/terminal/screen.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/looks_same.h"
#include "doorkit/testing/qodem_screen.h"
#include "frontend/door_startup.h"
#include "play/test_planner.h"
#include "play/test_support.h"
#include "doorkit/testing/holding_terminal.h"
#include "doorkit/testing/host_bytes.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::Screen;

using doorkit::testing::HoldingTerminal;
using doorkit::testing::WithCrBeforeLf;

// The caller's terminal shows the door's cells (a blank on its background),
// and its cursor stands where the kit put it (`cursor`).
::testing::AssertionResult Same(const Screen& caller, const Screen& door, std::pair<int, int> cursor) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c)
      if (!doorkit::testing::LooksSame(caller.At(c, r), door.At(c, r)))
        return ::testing::AssertionFailure()
               << "cell " << c << "," << r << " shows " << int(caller.At(c, r).ch) << "/" << int(caller.At(c, r).attr)
               << ", the door's " << int(door.At(c, r).ch) << "/" << int(door.At(c, r).attr) << "\ncaller:\n"
               << caller.Dump() << "door:\n"
               << door.Dump();
  if (std::pair(caller.column(), caller.row()) != cursor)
    return ::testing::AssertionFailure() << "cursor at " << caller.column() << "," << caller.row() << ", not at "
                                         << cursor.first << "," << cursor.second;
  return ::testing::AssertionSuccess();
}

// A terminal shorter than the door's screen shows its rows, in order, but
// some: each of its rows is the next row of the door's screen that shows
// the same, the cursor on the door's cursor row.
::testing::AssertionResult Within(const Screen& caller, const Screen& door, std::pair<int, int> cursor) {
  auto row_looks = [&](int shown, int row) {
    for (int c = 1; c <= Screen::kColumns; ++c)
      if (!doorkit::testing::LooksSame(caller.At(c, shown), door.At(c, row))) return false;
    return true;
  };
  int r = 0;
  int cursor_row = 0;
  for (int shown = 1; shown <= caller.rows(); ++shown) {
    bool found = false;
    while (!found && ++r <= Screen::kRows) found = row_looks(shown, r);
    if (!found)
      return ::testing::AssertionFailure() << "row " << shown << " of the caller's " << caller.rows()
                                           << " is no later row of the door's screen\ncaller:\n"
                                           << caller.Dump() << "door:\n"
                                           << door.Dump();
    if (r == cursor.second) cursor_row = shown;
  }
  if (cursor_row == 0 || caller.column() != cursor.first || !row_looks(caller.row(), cursor.second))
    return ::testing::AssertionFailure() << "cursor at " << caller.column() << "," << caller.row() << ", not on "
                                         << "the door's " << cursor.first << "," << cursor.second;
  return ::testing::AssertionSuccess();
}

struct Session {
  std::string who;  // first and last name, as the drop file has them
  std::vector<std::string> keys;
  std::vector<int> random{};
  bool avatar = false;  // the caller picks AVATAR
};

// AVATAR or not, and the caller's terminal's rows.
class DiffSessions : public play::testing::SixPlayers, public ::testing::WithParamInterface<std::tuple<bool, int>> {
 protected:
  void SetUp() override {
    SixPlayers::SetUp();
    const fs::path graph = fs::path(VEMO_BINARY_DIR) / "door" / "GRAPH";
    ASSERT_TRUE(fs::exists(graph / "main.ANS")) << "the screen files are built into " << graph;
    fs::copy(graph, "GRAPH", fs::copy_options::recursive);
    const std::string dir = fs::current_path().string();
    WriteFile("vemofang.cf1", "BOXNAME=Diff-Box\r\nDROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir +
                                  "/\r\nMAXGAMES=12\r\nMAXGAMESPLAYER=5\r\nMAXINIT=3\r\nCOUNTDOWN=3\r\n");
    // Five hundred players more, for the scan at the start.
    std::vector<players::PlayerRecord> records = players::ParsePlayerFile(ReadFile(players::kPlayerFileName));
    for (int i = 0; i < 500; ++i) {
      players::PlayerRecord r;
      r.number = static_cast<int16_t>(records.size() + 1);
      r.SetName("Spieler " + std::to_string(i));
      records.push_back(r);
    }
    WriteFile(players::kPlayerFileName, players::SerializePlayerFile(records));
  }

  // One call; every frame is checked on both terminals. Returns the texts
  // of every screen the caller saw, row after row.
  std::string Run(const Session& s) {
    const std::string first = s.who.substr(0, s.who.find(' ')), last = s.who.substr(s.who.find(' ') + 1);
    WriteFile("DORINFO1.DEF", "Diff BBS\r\nS\r\nL\r\nCOM1\r\n0\r\n0\r\n" + first + "\r\n" + last + "\r\nX\r\n1\r\n");
    doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
    info.program_dir = fs::current_path().string() + "/";
    doorkit::testing::DoorHarness h(info);
    const int rows = std::get<1>(GetParam());
    h.door().SetTerminalRows(rows);
    for (int n : s.random) h.random().Push(n);
    for (const std::string& k : s.keys) h.Type(k);
    Screen wraps, behind_host;
    HoldingTerminal holds;
    wraps.SetRows(rows);
    behind_host.SetRows(rows);
    holds.SetRows(rows);
    doorkit::testing::QodemScreen qodem;  // in AVATAR from the start: the ANSI before the choice is plain
    std::size_t fed = 0;
    std::string seen;
    h.door().SetFrameObserver([&](const Screen& shown) {
      const std::string_view part = std::string_view(h.sent()).substr(fed);
      fed = h.sent().size();
      wraps.SetAvatar(h.door().UsingAvatar());
      holds.SetAvatar(h.door().UsingAvatar());
      behind_host.SetAvatar(h.door().UsingAvatar());
      wraps.Feed(part);
      holds.Feed(part);
      behind_host.Feed(WithCrBeforeLf(part));
      qodem.Feed(part);
      ++frames_;
      const Screen& door = h.door().screen();
      // The kit's cursor: the door's, or at rest while it waits for a key.
      const std::pair cursor(shown.column(), doorkit::FullRow(shown.row(), h.door().LeftOutRows()));
      if (failures_ < 3 && cursor != std::pair(door.column(), door.row()) && cursor != doorkit::RestingPlace(door)) {
        ++failures_;
        ADD_FAILURE() << s.who << ", frame " << frames_ << ": cursor at " << cursor.first << "," << cursor.second;
      }
      const std::pair<const char*, const Screen*> terminals[] = {
          {"wrapping terminal", &wraps}, {"holding terminal", &holds.screen()}, {"behind the host", &behind_host}};
      for (const auto& [what, terminal] : terminals) {
        const auto same = rows < Screen::kRows ? Within(*terminal, door, cursor) : Same(*terminal, door, cursor);
        if (failures_ < 3 && !same) {
          ++failures_;
          ADD_FAILURE() << s.who << ", frame " << frames_ << ", " << what << ": " << same.message();
        }
      }
      if (failures_ < 3 && s.avatar && rows == Screen::kRows && (!qodem.fault().empty() || !doorkit::testing::VisiblySame(qodem.screen(), door))) {
        ++failures_;
        ADD_FAILURE() << s.who << ", frame " << frames_ << ", on qodem: " << qodem.fault() << "\n" << qodem.screen().Dump();
      }
      for (int r = 1; r <= Screen::kRows; ++r) seen += door.RowText(r);
    });
    try {
      RunDoor(h.door());
      h.door().Flush();
    } catch (const doorkit::CallEnded&) {
    } catch (const doorkit::EndProgram&) {
    }
    written_ += h.door().bytes_written();
    sent_ += h.door().bytes_sent();
    h.door().SetFrameObserver(nullptr);
    return seen;
  }

  int frames_ = 0;
  int failures_ = 0;
  uint64_t written_ = 0, sent_ = 0;
};

TEST_P(DiffSessions, CallersSeeWhatTheDoorWrote) {
  const bool avatar = std::get<0>(GetParam());
  const std::string animated = avatar ? "4" : "2", plain = avatar ? "3" : "1";
  // Kai looks at everything there is, then travels (animated).
  std::vector<std::string> kai = {animated, "x", "U", " ", " ", "D", " ", " ", "A", " ", " ", "S", " ", "R", "H",
                                  " ",      " ", " ", " ", " ", " ", " ", "W", "1\r", "P", " ", "Z", " ", "K",
                                  "3",      "x", "F", "x", "O", " ", "N", " "};
  for (const std::string& k : play::testing::Keys(play::testing::PlanMove(OnDisk(), 5, play::testing::Aim::kEscape)))
    kai.push_back(k);
  for (const char* k : {" ", "Q", "Q"}) kai.push_back(k);
  const std::string seen_by_kai = Run({"Kai Dorn", kai, {}, avatar});
  EXPECT_EQ(OnDisk().Slot(5).move, 1) << "Kai travelled";
  // Otto starts a second game, then finds his detectives have not all moved.
  const std::string otto =
      Run({"Otto Wal", {plain, "x", "N", "x", "x", "W", "1\r", "R", " ", "K", "x", "Q", "Q"}, {}, avatar});
  // Uwe joins it and gambles on game 1.
  const std::string uwe = Run({"Uwe Ast",
                               {animated, "x", "M", "2\r", "x", "W", "1\r", "R", "G", "B", " ", " ", " ", " ", " ",
                                " ", "Q", "Q"},
                               {3, 1, 4, 1, 5},
                               avatar});
  // Eva catches Mr. X: the capture line and three screens.
  const std::string eva =
      Run({"Eva Hai", {plain, "x", "W", "1\r", "R", "3", "15\r", " ", " ", " ", " ", "Q", "Q"}, {}, avatar});
  EXPECT_GT(frames_, 100);
  for (const char* text : {"Welche Grafikdarstellung", "NOW Scanning Player Database : 506 players in file",
                           "Fahrtenbuch", "Total : "})
    EXPECT_NE(seen_by_kai.find(text), std::string::npos) << text;
  EXPECT_NE(otto.find("Spiel : 2 ist initialisiert"), std::string::npos);
  EXPECT_NE(otto.find("Die Detektive haben noch nicht alle ihre Zuege gemacht"), std::string::npos);
  EXPECT_NE(uwe.find("Uwe Ast, du bist Spieler Nr.2 in diesem Game"), std::string::npos);
  EXPECT_NE(uwe.find("Du gewinnst"), std::string::npos);
  EXPECT_NE(eva.find("Sie haben MR.X gefasst"), std::string::npos);
  EXPECT_TRUE(OnDisk().Over());
  EXPECT_LT(sent_, written_ / 2) << "the calls sent " << sent_ << " bytes of the " << written_ << " written";
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DiffSessions, ::testing::Combine(::testing::Values(false, true),
                                                                       ::testing::Values(25, 24)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param) ? "AVT" : "ANS") +
                                  (std::get<1>(param.param) == 25 ? "" : "On" + std::to_string(std::get<1>(param.param)) + "Rows");
                         });

}  // namespace
}  // namespace frontend
