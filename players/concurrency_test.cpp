// Several door processes ending games at the same moment, and writers
// killed in the middle: no update is lost and no file is torn.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "doorkit/testing/children.h"
#include "doorkit/testing/fakes.h"
#include "players/best_lists.h"
#include "players/best_lists_view.h"
#include "players/player_file.h"
#include "players/test_support.h"

namespace players {
namespace {

using players::testing::InTempDir;
using players::testing::Player;

// Index 0 plays Mr. X and 1 to 5 the detectives; SetUp gives record i + 1 the same name.
const char* const kNames[6] = {"Mister X", "Det Eins", "Det Zwei", "Det Drei", "Det Vier", "Det Fuenf"};

// Distinct scores for distinct indexes below 30011 (a prime).
int16_t Score(int index) { return static_cast<int16_t>((index * 7919) % 30011 - 15000); }

class ConcurrencyTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    std::vector<PlayerRecord> records;
    for (int i = 0; i < 6; ++i) records.push_back(Player(i + 1, kNames[i]));
    records.push_back(Player(7, "Zuschauer"));
    WriteFile("PLAYERS.DAT", SerializePlayerFile(records));
  }
};

TEST_F(ConcurrencyTest, GameEndsOnEightNodesAtOnceAreAllCounted) {
  constexpr int kChildren = 8, kGames = 60;
  // The children share one set of files. Neither list file exists yet, so they also compete to
  // make them.
  ASSERT_TRUE(doorkit::testing::InChildren(kChildren, [](int c) {
    doorkit::testing::DoorHarness h;
    for (int g = 0; g < kGames; ++g) {
      // No two children share a game number: child 7 plays 7, 15 and so on up to 479. The largest
      // score index is 479 * 6 + 5 = 2879, below 30011, so no score occurs twice and none can
      // stand in for a lost one.
      int game = g * kChildren + c;
      std::array<SlotResult, 6> slots;
      for (int s = 0; s < 6; ++s) slots[s] = {kNames[s], Score(game * 6 + s)};
      UpdateStatistics(slots);
      EnterBestLists(h.door(), slots);
    }
  }));

  auto records = ParsePlayerFile(ReadFile("PLAYERS.DAT"));
  ASSERT_EQ(records.size(), 7u);
  std::vector<int16_t> mys, det;
  for (int s = 0; s < 6; ++s) {
    RoleStats want;
    for (int game = 0; game < kChildren * kGames; ++game) {
      int16_t v = Score(game * 6 + s);
      (s == 0 ? mys : det).push_back(v);
      want.highest = want.games == 0 ? v : std::max<int32_t>(want.highest, v);
      want.lowest = want.games == 0 ? v : std::min<int32_t>(want.lowest, v);
      want.games++;
      want.sum += v;
    }
    // ApplyGameResult works the average out anew from sum and games each time, so the final value
    // does not depend on the order in which the children's games came in.
    want.average = want.sum / want.games;
    EXPECT_EQ(StatsFor(records[s], s == 0 ? Role::kMrX : Role::kDetective), want) << kNames[s];
  }
  EXPECT_EQ(records[6], Player(7, "Zuschauer"));

  // Each list holds exactly the ten best of all results entered.
  for (auto [file, all] : {std::pair{"VEMOFANG.MYS", mys}, std::pair{"VEMOFANG.DET", det}}) {
    std::sort(all.begin(), all.end(), std::greater<>());
    auto list = ParseBestList(ReadFile(file));
    ASSERT_EQ(list.size(), 10u) << file;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(list[k].score, std::to_string(all[k])) << file << " entry " << k;
  }
}

TEST_F(ConcurrencyTest, KilledGameEndLeavesTheOldOrTheNewFile) {
  std::mt19937 rng(4711);
  int32_t last = 0;
  for (int round = 0; round < 30; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The loop has no exit, so the child does not run on into the parent's checks. Fixed scores of
    // 3 and 5 tie each sum to its number of games.
    if (pid == 0) {
      std::array<SlotResult, 6> slots;
      for (int s = 0; s < 6; ++s) slots[s] = {kNames[s], static_cast<int16_t>(s == 0 ? 3 : 5)};
      for (;;) UpdateStatistics(slots);
    }
    // Let the writer get going (one game end), then kill it at a random moment.
    int status = 0;
    // Reading without the lock works because a rewrite replaces the file as a whole. If the writer
    // died, the count would stand still, so the loop also checks that the child is alive.
    while (ParsePlayerFile(ReadFile("PLAYERS.DAT"))[0].mrx.games == last) {
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the writer died: " << status;
    }
    // Spins for 0 to 2999 microseconds, since a sleep could overshoot so short a time.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 3000);
    while (std::chrono::steady_clock::now() < until) {
    }
    kill(pid, SIGKILL);
    // Waits until the child is gone, so that it cannot change the file during the checks.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    std::string data = ReadFile("PLAYERS.DAT");
    ASSERT_EQ(data.size(), 7 * kPlayerRecordSize) << "round " << round;
    auto r = ParsePlayerFile(data);
    // One game end is one rewrite: all six records moved together.
    int32_t games = r[0].mrx.games;
    EXPECT_EQ(r[0].mrx.sum, 3 * games);
    for (int s = 1; s < 6; ++s) {
      EXPECT_EQ(r[s].detective.games, games) << "round " << round;
      EXPECT_EQ(r[s].detective.sum, 5 * games);
    }
    // The count goes on from round to round in the same file. The waiting loop already saw it move
    // past `last`, so a file set back to the round's start would fail here.
    EXPECT_GT(games, last);
    last = games;
  }
}

}  // namespace
}  // namespace players
