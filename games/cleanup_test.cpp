// The start-up clean-up, and starts and joins killed at random moments.
#include "games/cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "games/directory.h"
#include "games/directory_view.h"
#include "games/journal.h"
#include "games/start_join.h"
#include "games/start_join_view.h"
#include "games/test_support.h"

namespace games {
namespace {

using testing::WriteGame;

class CleanUp : public testing::InTempDir {
 protected:
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename() != doorkit::kDirectoryLockName) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CleanUp, RemovesWhatKilledStartsLeftAndMakesNothingAnew) {
  WriteGame(1, {"Otto Wal", "Eva Hai"});
  // A start killed before its record: parts of a game that is not one.
  WriteFile("GAME0002.LOG", "Fahrtenbuch\r\n");
  WriteFile("game0002.tim", " ");
  // A record whose logbook and travel record went missing: still the game,
  // and nothing is made anew.
  WriteGame(3, {"Uwe Ast"});
  std::filesystem::remove("GAME0003.LOG");
  std::filesystem::remove("GAME0003.TIM");
  // A damaged record stays for the sysop; a link is never touched.
  WriteGame(4, {"Ina Kuh"});
  WriteFile("GAME0004.DAT", "torn");
  std::filesystem::create_symlink("/nowhere", "GAME0005.LOG");
  // A temporary file of a writer that is gone.
  WriteFile(".PLAYERS.DAT.0123456789abcdef.tmp", "half");

  doorkit::testing::DoorHarness h;
  h.clock().Set({2026, 3, 14, 6, 12, 30, 0, 0});
  CleanUpAfterKills(h.door(), -1);

  EXPECT_EQ(Files(), (std::vector<std::string>{"GAME0001.DAT", "GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM",
                                               "GAME0003.DAT", "GAME0003.MSG", "GAME0004.DAT", "GAME0004.LOG",
                                               "GAME0004.MSG", "GAME0004.TIM", "GAME0005.LOG"}));
  EXPECT_EQ(ReadFile("GAME0003.MSG"), "Messagebuch\r\n");
  EXPECT_EQ(ReadFile("GAME0004.DAT"), "torn");
  EXPECT_TRUE(std::filesystem::is_symlink("GAME0005.LOG"));
  const std::string log = h.Log();
  for (const char* line : {"GAME0002.LOG belonged to a start that did not finish: removed",
                           "game0002.tim belonged to a start that did not finish: removed",
                           "GAME0003.LOG is missing: game 3 is played on without it",
                           "GAME0003.TIM is missing: game 3 is played on without it",
                           "GAME0004.DAT is damaged (4 bytes): listed as damaged",
                           "Removed 1 temporary file(s) of writers that are gone"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// Steps a killed door left half done are completed at the next start (a
// logbook that is gone meanwhile only misses its lines); a journal whose
// game is gone goes too.
TEST_F(CleanUp, CompletesHalfDoneSteps) {
  WriteGame(1, {"Otto Wal"});
  WriteGame(3, {"Uwe Ast"});
  GameStep step;
  step.logbook = "Zeile\r\n";
  WriteFile(".GAME0001.JNL", JournalText(step, {static_cast<long long>(ReadFile("GAME0001.LOG").size()), 0, 0}));
  WriteFile(".GAME0002.JNL", JournalText(step, {0, 0, 0}));
  WriteFile(".GAME0003.JNL", JournalText(step, {static_cast<long long>(ReadFile("GAME0003.LOG").size()), 0, 0}));
  std::filesystem::remove("GAME0003.LOG");
  doorkit::testing::DoorHarness h;
  CleanUpAfterKills(h.door(), -1);
  EXPECT_EQ(ReadFile("GAME0001.LOG"), "Fahrtenbuch\r\nZeile\r\n");
  EXPECT_FALSE(Exists("GAME0003.LOG"));
  for (const char* journal : {".GAME0001.JNL", ".GAME0002.JNL", ".GAME0003.JNL"}) EXPECT_FALSE(Exists(journal));
  EXPECT_NE(h.Log().find("The step a killed door left in .GAME0001.JNL was completed"), std::string::npos);
  EXPECT_NE(h.Log().find(".GAME0002.JNL belonged to a game that is gone: removed"), std::string::npos);
}

// A record is a game for the listing also without a companion; a damaged
// one (torn, or a link to some other file) is listed among all games only,
// in light red: its bytes never show as names.
TEST_F(CleanUp, ListingShowsEveryRecordDamagedOnesInRed) {
  WriteGame(1, {"Otto Wal"});
  WriteGame(2, {"Eva Hai"});
  std::filesystem::remove("GAME0002.MSG");
  WriteGame(3, {"Uwe Ast"});
  WriteFile("GAME0003.DAT", std::string(20, '\x01'));
  WriteGame(4, {"Ina Kuh"});
  WriteFile("passwd", std::string("\x01\x0bEva Hai") + std::string(25, 'x'));
  std::filesystem::remove("GAME0004.DAT");
  std::filesystem::create_symlink("passwd", "GAME0004.DAT");
  doorkit::testing::DoorHarness h;
  ListingResults r = DrawGameList(h.door(), "Eva Hai");
  EXPECT_EQ(r.games_listed, 4);
  EXPECT_EQ(r.callers_games, 1);
  const auto& s = h.screen();
  EXPECT_EQ(s.Text(6, 17, 15), "1  2  3  4  \xFE  ");
  EXPECT_EQ(s.At(17, 6).attr, 0x72);  // a game: green
  EXPECT_EQ(s.At(20, 6).attr, 0x72);  // without its message book: a game all the same
  EXPECT_EQ(s.At(23, 6).attr, 0x7C);  // damaged: light red
  EXPECT_EQ(s.At(26, 6).attr, 0x7C);
  EXPECT_EQ(s.Text(10, 17, 6), "1  2  ");  // waiting with one player: games 1 and 2
  EXPECT_EQ(s.Text(15, 17, 3), "2  ");     // the caller's: game 2 only
  EXPECT_EQ(NewGameNumber(), 5);
}

// A start under way on another node, held between its companions and its
// record, while this node's start-up reads the directory and tidies: the
// tidying waits for the directory's lock and then sees the whole game, and
// leaves it whole. What a killed start left is still removed.
int g_ready_fd = -1, g_go_fd = -1;

TEST_F(CleanUp, LeavesAStartUnderWayOnAnotherNodeWhole) {
  WriteGame(1, {"Otto Wal"});
  WriteFile("GAME0005.LOG", "Fahrtenbuch\r\n");  // a start that was killed
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    g_ready_fd = ready[1];
    g_go_fd = go[0];
    SetBeforeRecordHook([] {
      char c = 'r';
      if (write(g_ready_fd, &c, 1) != 1 || read(g_go_fd, &c, 1) != 1) _exit(3);
    });
    doorkit::testing::FakeRandom random;
    doorkit::testing::FakeClock clock;
    const StartResult started = StoreStart("Eva Hai", {80, 80, 80}, random, clock);
    _exit(started.outcome == StartResult::Outcome::kStarted && started.number == 2 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);  // game 2's companions are made, its record is not
  {
    doorkit::DirectoryListingScope start_reads;
    EXPECT_FALSE(GameFilesOnDisk().Has(2, GamePart::kRecord));  // the start's first look
    g_go_fd = go[1];
    // The other start goes on once this one waits for the directory's lock.
    doorkit::SetLockWaitHook([] {
      const char g = 'g';
      if (write(g_go_fd, &g, 1) != 1) std::abort();
    });
    doorkit::testing::DoorHarness h;
    CleanUpAfterKills(h.door(), -1);
    doorkit::SetLockWaitHook(nullptr);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  EXPECT_EQ(Files(), (std::vector<std::string>{"GAME0001.DAT", "GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM",
                                               "GAME0002.DAT", "GAME0002.LOG", "GAME0002.MSG", "GAME0002.TIM"}));
}

// Runs one scripted start or join in a child process.
pid_t StartOrJoin(int who, int game, bool join) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  doorkit::testing::DoorHarness h;
  h.random().Push(who);
  const std::string name = "Caller " + std::to_string(who);
  if (join) {
    h.Type(std::to_string(game) + "\r");
    h.Type("x");
    JoinGame(h.door(), name, {80, 80, 80});
  } else {
    h.Type("x");
    h.Type("x");
    StartGame(h.door(), name, {80, 80, 80});
  }
  _exit(0);
}

// Starts and joins killed at random moments, several at a time: after the
// next door's clean-up every listed game has its four files and a whole
// record, its logbook has a line for each of its players, and nothing
// stray is left.
TEST_F(CleanUp, KilledStartsAndJoinsLeaveOnlyWholeGames) {
  std::mt19937 rng(8);
  int who = 0;
  for (int round = 0; round < 30; ++round) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 4; ++i) {
      bool join = i % 2 == 1 && NewGameNumber() > 1;
      pids.push_back(StartOrJoin(++who, static_cast<int>(rng() % 4) + 1, join));
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 3000);
    while (std::chrono::steady_clock::now() < until) {
    }
    // The first of each round is let finish, so games come about however
    // slow the machine is; the others are killed wherever they are.
    for (std::size_t i = 1; i < pids.size(); ++i) kill(pids[i], SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  }
  doorkit::testing::DoorHarness h;
  CleanUpAfterKills(h.door(), -1);

  const GameFilesOnDisk disk;
  int games = 0;
  for (int n = 1; n <= kMaxGameNumber; ++n) {
    bool any = false;
    for (int k = 0; k < kGameParts; ++k) any = any || disk.Has(n, static_cast<GamePart>(k));
    if (!any) continue;
    ++games;
    ASSERT_TRUE(disk.Complete(n)) << "game " << n;
    const std::string bytes = ReadFile(FilesOf(n).dat);
    ASSERT_TRUE(IsWholeGameRecord(bytes)) << "game " << n << ", " << bytes.size() << " bytes";
    Game g;
    ParseGameRecord(bytes, g);
    const std::string log = ReadFile(FilesOf(n).log);
    EXPECT_NE(log.find(g.Slot(1).name + " initialisiert"), std::string::npos) << n;
  }
  EXPECT_GT(games, 0);
  for (const std::string& name : Files()) EXPECT_NE(name[0], '.') << name;
}

}  // namespace
}  // namespace games
