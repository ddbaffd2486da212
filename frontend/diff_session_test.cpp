// Whole calls, in-process with the built screen files, in ANSI and AVATAR:
// the caller gets only what changes his screen, and after every flush his
// terminal shows exactly what a caller who got every byte as the door wrote
// it would see (the door's own screen): every cell and the cursor. Two
// terminals are checked: a BBS terminal that wraps at once after column
// 80, and one that holds the wrap there, as xterm-like terminals do.
//
// The calls go through the main menu, the player and best lists, the help
// pages, starting and joining, the game screen with its views (points, move
// table, maps, logbook, message book), travel with its animations, the
// gamble and a capture with its three screens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "doorkit/errors.h"
#include "doorkit/screen.h"
#include "doorkit/testing/fakes.h"
#include "frontend/door_startup.h"
#include "play/test_planner.h"
#include "play/test_support.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::Screen;

bool IsControl(unsigned char b, bool avatar) {
  return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 0x1B ||
         (avatar && (b == 0x16 || b == 0x19));
}

// A terminal that holds the wrap after column 80: the cursor stays on the
// last column until the next character, which goes to the next row.
class HoldingTerminal {
 public:
  void SetAvatar(bool on) { screen_.SetAvatar(on); }
  const Screen& screen() const { return screen_; }

  void Feed(std::string_view bytes) {
    for (char c : bytes) Step(static_cast<unsigned char>(c));
  }

 private:
  void Hold(int row) {
    screen_.Feed("\x1b[" + std::to_string(row) + ";80H");
    held_row_ = row;
  }
  void Unhold() {
    if (held_row_ == 0) return;
    screen_.Feed("\x1b[" + std::to_string(held_row_ + 1) + "H");
    held_row_ = 0;
  }

  void Step(unsigned char b) {
    const bool ground = !screen_.InSequence() && run_ == 0;
    const bool avatar = screen_.avatar();
    if (ground && (!IsControl(b, avatar) || (avatar && b == 0x19))) Unhold();
    const int column = screen_.column(), row = screen_.row();
    if (ground && avatar && b == 0x19) {
      run_ = 2;  // ^Y: the character, then the count
      run_column_ = column;
      screen_.Feed(std::string_view(reinterpret_cast<const char*>(&b), 1));
      return;
    }
    screen_.Feed(std::string_view(reinterpret_cast<const char*>(&b), 1));
    if (run_ > 0) {
      if (--run_ == 0 && b > 0 && (run_column_ - 1 + b) % 80 == 0) Hold(screen_.row() - 1);
      return;
    }
    if (ground && !IsControl(b, avatar) && column == 80 && row < 25) {
      Hold(row);
      return;
    }
    // Any move ends the held wrap.
    if (held_row_ != 0 && (screen_.column() != 80 || screen_.row() != held_row_)) held_row_ = 0;
  }

  Screen screen_;
  int held_row_ = 0;
  int run_ = 0;
  int run_column_ = 1;
};

::testing::AssertionResult Same(const Screen& caller, const Screen& door) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c)
      if (!(caller.At(c, r) == door.At(c, r)))
        return ::testing::AssertionFailure()
               << "cell " << c << "," << r << " shows " << int(caller.At(c, r).ch) << "/" << int(caller.At(c, r).attr)
               << ", the door's " << int(door.At(c, r).ch) << "/" << int(door.At(c, r).attr) << "\ncaller:\n"
               << caller.Dump() << "door:\n"
               << door.Dump();
  if (caller.column() != door.column() || caller.row() != door.row())
    return ::testing::AssertionFailure() << "cursor at " << caller.column() << "," << caller.row() << ", the door's at "
                                         << door.column() << "," << door.row();
  return ::testing::AssertionSuccess();
}

struct Session {
  std::string who;  // first and last name, as the drop file has them
  std::vector<std::string> keys;
  std::vector<int> random{};
};

class DiffSessions : public play::testing::SixPlayers, public ::testing::WithParamInterface<bool> {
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
    for (int n : s.random) h.random().Push(n);
    for (const std::string& k : s.keys) h.Type(k);
    Screen wraps;
    HoldingTerminal holds;
    std::size_t fed = 0;
    std::string seen;
    h.door().SetFrameObserver([&](const Screen&) {
      const std::string_view part = std::string_view(h.sent()).substr(fed);
      fed = h.sent().size();
      wraps.SetAvatar(h.door().UsingAvatar());
      holds.SetAvatar(h.door().UsingAvatar());
      wraps.Feed(part);
      holds.Feed(part);
      ++frames_;
      if (failures_ < 3 && !Same(wraps, h.door().screen())) {
        ++failures_;
        ADD_FAILURE() << s.who << ", frame " << frames_ << ", wrapping terminal: " << Same(wraps, h.door().screen()).message();
      }
      if (failures_ < 3 && !Same(holds.screen(), h.door().screen())) {
        ++failures_;
        ADD_FAILURE() << s.who << ", frame " << frames_ << ", holding terminal: "
                      << Same(holds.screen(), h.door().screen()).message();
      }
      for (int r = 1; r <= Screen::kRows; ++r) seen += h.door().screen().RowText(r);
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
  const bool avatar = GetParam();
  const std::string animated = avatar ? "4" : "2", plain = avatar ? "3" : "1";
  // Kai looks at everything there is, then travels (animated).
  std::vector<std::string> kai = {animated, "x", "U", " ", " ", "D", " ", " ", "A", " ", " ", "S", " ", "R", "H",
                                  " ",      " ", " ", " ", " ", " ", " ", "W", "1\r", "P", " ", "Z", " ", "K",
                                  "3",      "x", "F", "x", "O", " ", "N", " "};
  for (const std::string& k : play::testing::Keys(play::testing::PlanMove(OnDisk(), 5, play::testing::Aim::kEscape)))
    kai.push_back(k);
  for (const char* k : {" ", "Q", "Q"}) kai.push_back(k);
  const std::string seen_by_kai = Run({"Kai Dorn", kai});
  EXPECT_EQ(OnDisk().Slot(5).move, 1) << "Kai travelled";
  // Otto starts a second game, then finds his detectives have not all moved.
  const std::string otto = Run({"Otto Wal", {plain, "x", "N", "x", "x", "W", "1\r", "R", " ", "K", "x", "Q", "Q"}});
  // Uwe joins it and gambles on game 1.
  const std::string uwe = Run({"Uwe Ast",
                               {animated, "x", "M", "2\r", "x", "W", "1\r", "R", "G", "B", " ", " ", " ", " ", " ",
                                " ", "Q", "Q"},
                               {3, 1, 4, 1, 5}});
  // Eva catches Mr. X: the capture line and three screens.
  const std::string eva = Run({"Eva Hai", {plain, "x", "W", "1\r", "R", "3", "15\r", " ", " ", " ", " ", "Q", "Q"}});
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

INSTANTIATE_TEST_SUITE_P(BothFormats, DiffSessions, ::testing::Values(false, true),
                         [](const auto& param) { return std::string(param.param ? "AVT" : "ANS"); });

}  // namespace
}  // namespace frontend
