// The finished-game remover over game files in a fresh directory, and the
// built program against a door that holds a game.
#include "utilities/kill/kill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "doorkit/kit/console.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/caller.h"
#include "doorkit/testing/fakes.h"
#include "games/test_support.h"

namespace kill_tool {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::Caller;
using games::testing::WriteGame;

const std::vector<std::string> kSix = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};

class GameRemover : public games::testing::InTempDir {
 protected:
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
      if (e.path().filename() != doorkit::kDirectoryLockName) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::string> FilesOfGames(std::initializer_list<int> numbers) {
    std::vector<std::string> names;
    for (int n : numbers) {
      const games::GameFiles f = games::FilesOf(n);
      names.insert(names.end(), {f.dat, f.log, f.msg, f.tim});
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  int Run(bool terminal = false) {
    console_ = std::make_unique<doorkit::Console>(terminal, [this](std::string_view s) { out_ += s; }, clock_);
    return RunGameRemover(*console_, [this](const std::string& line) { log_ += line + "\n"; });
  }

  doorkit::testing::FakeClock clock_;
  std::unique_ptr<doorkit::Console> console_;
  std::string out_;
  std::string log_;
};

TEST_F(GameRemover, FinishedGamesGoWithTheirFourFilesOthersStay) {
  WriteGame(3, kSix, {5, 5, 4, 5, 5, 5});                 // running
  WriteGame(5, kSix, {25, 25, 25, 26, 25, 25});           // one slot at 26 is enough
  WriteGame(7, kSix, {26});                               // finished
  WriteGame(9, kSix, {26});                               // finished, its message book lost
  fs::remove("GAME0009.MSG");
  WriteGame(10, kSix, {26});                              // finished, names in lower case
  for (const char* ext : {".DAT", ".LOG", ".MSG", ".TIM"})
    fs::rename(std::string("GAME0010") + ext, std::string("game0010") + ext);
  WriteGame(11, {"Otto Wal"});
  WriteFile("GAME0011.DAT", "");                          // no records: not finished
  WriteGame(12, kSix, {26});
  WriteFile("GAME0012.DAT", ReadFile("GAME0012.DAT") + "torn");  // no whole game record
  WriteGame(13, kSix, {26});
  fs::rename("GAME0013.DAT", "real.dat");
  fs::create_symlink("real.dat", "GAME0013.DAT");         // a link: never followed
  const std::string running = ReadFile("GAME0003.DAT") + ReadFile("GAME0003.LOG");

  ASSERT_EQ(Run(), 0);
  std::vector<std::string> left = FilesOfGames({3, 11, 12, 13});
  left.push_back("real.dat");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Files(), left);
  EXPECT_EQ(ReadFile("GAME0003.DAT") + ReadFile("GAME0003.LOG"), running);
  EXPECT_EQ(out_,
            "Maintenance Utility VEMOKILL zum Loeschen beendeter Spiele\n"
            "Checking for existing Games\n"
            "Geloescht wird : Spiel 05\n"
            "Geloescht wird : Spiel 07\n"
            "Geloescht wird : Spiel 09\n"
            "Geloescht wird : Spiel 10\n"
            "Spiel 12 ist beschaedigt - nicht geloescht\n"
            "Spiel 13 ist keine normale Datei - nicht geloescht\n"
            "Games checked !\n"
            "Maintenance Utility VEMOKILL beendet\n");
  EXPECT_NE(log_.find("GAME0013.DAT is a symbolic link or no plain file: the game is not deleted"), std::string::npos)
      << log_;
  EXPECT_EQ(clock_.slept_ms(), 0);  // no terminal: no waits
}

// A finished game whose record is damaged stays, and is named: one line
// per game in the output and in the log. A damaged game that is not
// finished is the door's to name.
TEST_F(GameRemover, FinishedGamesWithDamagedRecordsAreNamed) {
  WriteGame(2, kSix, {26});
  std::string misnumbered = ReadFile("GAME0002.DAT");
  misnumbered[34] = 5;  // slot 2 numbered 5
  WriteFile("GAME0002.DAT", misnumbered);
  WriteGame(3, {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck", "Zed Zahn"}, {26});
  WriteGame(4, kSix, {26});
  WriteFile("GAME0004.DAT", ReadFile("GAME0004.DAT") + "xyz");
  WriteGame(5, kSix, {3});
  WriteFile("GAME0005.DAT", ReadFile("GAME0005.DAT") + "xyz");  // damaged, running
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Files(), FilesOfGames({2, 3, 4, 5}));
  EXPECT_EQ(out_,
            "Maintenance Utility VEMOKILL zum Loeschen beendeter Spiele\n"
            "Checking for existing Games\n"
            "Spiel 02 ist beschaedigt - nicht geloescht\n"
            "Spiel 03 ist beschaedigt - nicht geloescht\n"
            "Spiel 04 ist beschaedigt - nicht geloescht\n"
            "Games checked !\n"
            "Maintenance Utility VEMOKILL beendet\n");
  EXPECT_EQ(log_,
            "GAME0002.DAT is damaged (slot 2 numbered 5): the finished game is not deleted; "
            "repair it with vemoedit or move its files aside\n"
            "GAME0003.DAT is damaged (7 slots): the finished game is not deleted; "
            "repair it with vemoedit or move its files aside\n"
            "GAME0004.DAT is damaged (3 stray bytes): the finished game is not deleted; "
            "repair it with vemoedit or move its files aside\n");

  // On a terminal each stands on a row of its own, below the deletions' row.
  out_.clear();
  ASSERT_EQ(Run(true), 0);
  const doorkit::Screen& s = console_->screen();
  EXPECT_EQ(s.Text(11, 2, 42), "Spiel 02 ist beschaedigt - nicht geloescht");
  EXPECT_EQ(s.Text(13, 2, 42), "Spiel 04 ist beschaedigt - nicht geloescht");
}

TEST_F(GameRemover, OnATerminalTheGridAndTheLinesStandInTheirPlaces) {
  for (int n = 1; n <= 21; ++n) WriteGame(n, kSix, {n == 7 ? 26 : 3});
  ASSERT_EQ(Run(true), 0);
  const doorkit::Screen& s = console_->screen();
  EXPECT_EQ(s.Text(2, 2, 58), "Maintenance Utility VEMOKILL zum Loeschen beendeter Spiele");
  EXPECT_EQ(s.Text(6, 17, 5), "1  2 ");
  EXPECT_EQ(s.Text(6, 71, 6), "19 20 ");
  EXPECT_EQ(s.Text(7, 17, 3), "21 ");
  EXPECT_EQ(s.At(17, 6).attr, 14);
  EXPECT_EQ(s.Text(10, 2, 26), "Geloescht wird : Spiel 07 ");
  EXPECT_EQ(s.At(2, 10).attr, 14);
  EXPECT_EQ(s.At(25, 10).attr, 128 + 12);
  EXPECT_EQ(s.Text(4, 2, 40), "Games checked !" + std::string(25, ' '));  // the Checking line covered
  EXPECT_EQ(s.At(2, 4).attr, 10);
  EXPECT_EQ(s.Text(20, 2, 36), "Maintenance Utility VEMOKILL beendet");
  EXPECT_EQ(s.At(2, 20).attr, 10);
  EXPECT_EQ(clock_.slept_ms(), 1000 + 21 * 100 + 1000 + 1000 + 1000);
  EXPECT_FALSE(Exists("GAME0007.DAT"));
}

TEST_F(GameRemover, NoGamesNothingListed) {
  ASSERT_EQ(Run(true), 0);
  EXPECT_EQ(console_->screen().Text(6, 1, 80), std::string(80, ' '));
  EXPECT_EQ(console_->screen().Text(4, 2, 15), "Games checked !");
}

TEST_F(GameRemover, CompanionThatCannotBeDeletedEndsTheRunThere) {
  WriteGame(7, kSix, {26});
  fs::remove("GAME0007.MSG");
  fs::create_directories("GAME0007.MSG/inside");
  WriteGame(9, kSix, {26});
  try {
    Run();
    ADD_FAILURE() << "no error";
  } catch (const doorkit::RuntimeError& error) {
    EXPECT_EQ(error.exit_code(), doorkit::kDosAccessDenied);
    EXPECT_EQ(error.detail().substr(0, 34), "GAME0007.MSG cannot be deleted: Is");
  }
  // The logbook went before; the travel record, the record and game 9 stay.
  std::vector<std::string> left = FilesOfGames({7, 9});
  std::erase(left, "GAME0007.LOG");
  EXPECT_EQ(Files(), left);
}

// ---- the built program ---------------------------------------------------------

/// Starts a copy of the built program in the working directory (its log
/// goes beside it), as cron does: output to out.txt, errors to err.txt.
std::unique_ptr<Caller> StartProgram() {
  if (!fs::exists("vemokill")) fs::copy_file(std::string(VEMO_BINARY_DIR) + "/door/vemokill", "vemokill");
  return Caller::Start({.program = "./vemokill",
                        .cwd = fs::current_path().string(),
                        .mode = Caller::Mode::kNoLine,
                        .output_file = "out.txt",
                        .error_file = "err.txt"});
}

TEST_F(GameRemover, GameHeldByADoorIsLeftUntilTheDoorLetsGo) {
  WriteGame(7, kSix, {26});
  auto door = games::LockedGame::Open(7);  // a door in the middle of the game's end
  ASSERT_TRUE(door);
  auto program = StartProgram();
  ASSERT_TRUE(program->WaitForLockWait());
  for (const std::string& name : FilesOfGames({7})) EXPECT_TRUE(Exists(name)) << name;
  door.reset();
  EXPECT_EQ(program->WaitExit(), 0);
  for (const std::string& name : FilesOfGames({7})) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_EQ(ReadFile("err.txt"), "");
  EXPECT_NE(ReadFile("out.txt").find("Geloescht wird : Spiel 07\n"), std::string::npos);
}

TEST_F(GameRemover, ProgramReportsItsErrorOnOneLineWithItsExitCode) {
  WriteGame(7, kSix, {26});
  fs::remove("GAME0007.LOG");
  fs::create_directories("GAME0007.LOG/inside");
  EXPECT_EQ(StartProgram()->WaitExit(), 5);
  EXPECT_EQ(ReadFile("err.txt"), "VEMOKILL: GAME0007.LOG cannot be deleted: Is a directory (Runtime error 5)\n");
  // The log says the same, in the program's words (no door, no BBS).
  const std::string log = ReadFile("DOORKIT.LOG");
  EXPECT_NE(log.find("VEMOKILL: GAME0007.LOG cannot be deleted: Is a directory (Runtime error 5)\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("door"), std::string::npos) << log;
}

}  // namespace
}  // namespace kill_tool
