// A game's step in all its files or none: the journal's text, a step
// stored, one left half done by a kill at each point, one that fails on a
// full disk, and a writer killed at random moments.
#include "games/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "games/test_support.h"

namespace games {
namespace {

using testing::WriteGame;

GameStep FullStep() {
  GameStep step;
  step.record = std::string(2 * kSlotSize, '\x01');
  step.logbook = "Eva Hai benutzt am 14.3.2026 ein Bahnticket nach Kiel.\r\n";
  step.travel = "3\r\nBAHN\r\n12\r\n14\r\n3\r\n2026\r\n6\r\n12\r\n6\r\n";
  step.messages = "Uwe Ast hat NICHT gezogen !!:-(((\r\n";
  step.notes = {{".GAME0007.PLY", "results\n"}};
  return step;
}

TEST(Journal, TextReadsBackAndAnythingElseIsNoJournal) {
  const GameStep step = FullStep();
  const AppendStart start{100, 1, 50};
  const std::string text = JournalText(step, start);
  auto back = ParseJournal(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->step.record, step.record);
  EXPECT_EQ(back->step.logbook, step.logbook);
  EXPECT_EQ(back->step.travel, step.travel);
  EXPECT_EQ(back->step.messages, step.messages);
  EXPECT_EQ(back->step.notes, step.notes);
  EXPECT_EQ(back->start.logbook, 100);
  EXPECT_EQ(back->start.travel, 1);
  EXPECT_EQ(back->start.messages, 50);
  EXPECT_TRUE(ParseJournal(JournalText(GameStep{}, {})));  // a step of nothing

  GameStep with_slash;
  with_slash.notes = {{"../PLAYERS.DAT", "x"}};
  for (const std::string& bad :
       {text.substr(0, text.size() - 1), text + "x", std::string("VEMO-STEP 2\n") + text.substr(12), std::string(),
        text.substr(0, 40), JournalText(with_slash, {}), std::string("VEMO-STEP 1\nR -5\n\nE\n"),
        std::string("VEMO-STEP 1\nR 99999999999999999999\n\nE\n"), std::string("VEMO-STEP 1\nA X 0 1\nx\nE\n")}) {
    EXPECT_FALSE(ParseJournal(bad)) << bad.size();
  }
}

class JournalFiles : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    WriteGame(7, {"Otto Wal", "Eva Hai"});
    before_record_ = ReadFile("GAME0007.DAT");
  }
  std::string before_record_;
};

TEST_F(JournalFiles, AStepGoesIntoEveryFileAndTheJournalGoes) {
  auto held = LockedGame::Open(7);
  ASSERT_TRUE(held);
  StoreStep(*held, FullStep());
  EXPECT_EQ(held->bytes(), FullStep().record);
  held.reset();
  EXPECT_EQ(ReadFile("GAME0007.DAT"), FullStep().record);
  EXPECT_EQ(ReadFile("GAME0007.LOG"), "Fahrtenbuch\r\n" + FullStep().logbook);
  EXPECT_EQ(ReadFile("GAME0007.TIM"), " " + FullStep().travel);
  EXPECT_EQ(ReadFile("GAME0007.MSG"), "Messagebuch\r\n" + FullStep().messages);
  EXPECT_EQ(ReadFile(".GAME0007.PLY"), "results\n");
  EXPECT_FALSE(Exists(".GAME0007.JNL"));
}

// A door killed anywhere in a step leaves its journal and some of the files
// changed; the next to take the game's lock completes it exactly once.
TEST_F(JournalFiles, AStepLeftHalfDoneIsCompletedOnce) {
  const GameStep step = FullStep();
  const std::string log0 = ReadFile("GAME0007.LOG"), tim0 = ReadFile("GAME0007.TIM"), msg0 = ReadFile("GAME0007.MSG");
  const std::string journal = JournalText(step, {static_cast<long long>(log0.size()), 1,
                                                 static_cast<long long>(msg0.size())});
  struct Case {
    const char* killed;
    std::string log, tim, msg;
    bool note, record;
  } cases[] = {
      {"after the journal", log0, tim0, msg0, false, false},
      {"in the logbook's append", log0 + step.logbook.substr(0, 9), tim0, msg0, false, false},
      {"after the appends", log0 + step.logbook, tim0 + step.travel, msg0 + step.messages, false, false},
      {"after the note", log0 + step.logbook, tim0 + step.travel, msg0 + step.messages, true, false},
      {"before the journal went", log0 + step.logbook, tim0 + step.travel, msg0 + step.messages, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.killed);
    WriteFile("GAME0007.LOG", c.log);
    WriteFile("GAME0007.TIM", c.tim);
    WriteFile("GAME0007.MSG", c.msg);
    WriteFile("GAME0007.DAT", c.record ? step.record : before_record_);
    std::filesystem::remove(".GAME0007.PLY");
    if (c.note) WriteFile(".GAME0007.PLY", "results\n");
    WriteFile(".GAME0007.JNL", journal);
    for (int again = 0; again < 2; ++again) {
      auto held = LockedGame::Open(7);
      ASSERT_TRUE(held);
      EXPECT_EQ(held->completed_step().empty(), again == 1);
      EXPECT_EQ(held->bytes(), step.record);
    }
    EXPECT_EQ(ReadFile("GAME0007.LOG"), log0 + step.logbook);
    EXPECT_EQ(ReadFile("GAME0007.TIM"), tim0 + step.travel);
    EXPECT_EQ(ReadFile("GAME0007.MSG"), msg0 + step.messages);
    EXPECT_EQ(ReadFile(".GAME0007.PLY"), "results\n");
    EXPECT_FALSE(Exists(".GAME0007.JNL"));
  }
  // A journal that is no whole journal changes nothing and goes.
  WriteFile(".GAME0007.JNL", journal.substr(0, 30));
  EXPECT_NE(LockedGame::Open(7)->completed_step().find("no whole journal"), std::string::npos);
  EXPECT_FALSE(Exists(".GAME0007.JNL"));
  EXPECT_EQ(ReadFile("GAME0007.DAT"), step.record);
}

// A step that fails on a full disk leaves every file as it was.
TEST_F(JournalFiles, AStepThatFailsLeavesEveryFileAsItWas) {
  WriteFile("GAME0007.TIM", std::string(390, 't'));
  std::vector<std::string> names = {"GAME0007.DAT", "GAME0007.LOG", "GAME0007.MSG", "GAME0007.TIM"};
  std::vector<std::string> before;
  for (const auto& n : names) before.push_back(ReadFile(n));
  for (rlim_t limit : {40, 400}) {  // the journal fails; the travel record's append fails after the logbook's
    SCOPED_TRACE(limit);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      auto held = LockedGame::Open(7);
      GameStep step = FullStep();
      step.travel = std::string(20, 'x');
      struct rlimit r {limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
      try {
        StoreStep(*held, step);
      } catch (const doorkit::RuntimeError&) {
        _exit(0);
      }
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(ReadFile(names[i]), before[i]) << names[i];
    EXPECT_FALSE(Exists(".GAME0007.JNL"));
    EXPECT_FALSE(Exists(".GAME0007.PLY"));
  }
}

// A writer makes step after step; each step k writes move k into slot 1
// and one line "k" into the logbook and the travel record. Killed at random
// moments, the next opening always finds the three agreeing.
TEST_F(JournalFiles, KilledAtRandomMomentsTheFilesAlwaysAgree) {
  WriteFile("GAME0007.LOG", "");
  WriteFile("GAME0007.TIM", "");
  std::mt19937 rng(14);
  int last = 0;
  for (int round = 0; round < 25; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) {
        auto held = LockedGame::Open(7);
        if (!held) _exit(4);
        Game& g = held->game();
        const int k = (g.Slot(1).move + 1) % 100;
        g.Slot(1).move = static_cast<int8_t>(k);
        GameStep step;
        step.record = RescoredRecordBytes(g);
        step.logbook = std::to_string(k) + "\r\n";
        step.travel = std::to_string(k) + "\r\n";
        StoreStep(*held, step);
      }
    }
    // Once the writer has stored a step of its own (however slow the
    // machine), it is killed after a random while.
    const auto grown = static_cast<std::uintmax_t>(ReadFile("GAME0007.TIM").size());
    while (std::filesystem::file_size("GAME0007.TIM") == grown) {
      ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the writer died";
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 4000);
    while (std::chrono::steady_clock::now() < until) {
    }
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    auto held = LockedGame::Open(7);
    ASSERT_TRUE(held);
    const int move = held->game().Slot(1).move;
    const std::string log = ReadFile("GAME0007.LOG"), tim = ReadFile("GAME0007.TIM");
    ASSERT_EQ(log, tim) << "round " << round;
    const std::size_t lines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    ASSERT_GE(lines, static_cast<std::size_t>(last));
    last = static_cast<int>(lines);
    const std::string expected_tail = std::to_string(move) + "\r\n";
    if (lines > 0) {
      EXPECT_TRUE(log.ends_with(expected_tail)) << "round " << round << ": move " << move;
    }
    EXPECT_EQ(static_cast<int>(lines % 100), move) << "round " << round;
  }
  EXPECT_GT(last, 0);
}

}  // namespace
}  // namespace games
