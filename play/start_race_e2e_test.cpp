// Starts while other doors start up: three callers on the main menu press N
// at the same moment as three others' doors come up to it (their start-up
// tidies the game files). Every game started keeps its record and its three
// companions, and the tidying removes nothing of them.
//
// The short form plays three rounds; VEMO_STRESS_ROUNDS=n plays n (up to 26:
// three games a round out of 80 numbers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "doorkit/testing/caller.h"
#include "games/gamerecord.h"
#include "play/test_audit.h"
#include "play/test_callers.h"

namespace play {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::DoorInstallation;
using testing::Node;
using testing::Script;
using testing::Showing;

int Rounds() {
  const char* v = std::getenv("VEMO_STRESS_ROUNDS");
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 ? std::min(n, 26) : 3;
}

TEST(StartsWhileOthersStartUp, EveryNewGameKeepsItsCompanions) {
  DoorInstallation install(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
  const testing::Person people[6] = {{"Otto", "Wal"}, {"Eva", "Hai"}, {"Uwe", "Ast"},
                                     {"Ina", "Bach"}, {"Kai", "Dorn"}, {"Lea", "Eck"}};
  std::vector<std::unique_ptr<Node>> nodes;
  for (int n = 1; n <= 6; ++n) {
    install.WriteFile("vemofang.cf" + std::to_string(n),
                      "BOXNAME = Testbox\r\nDROPFILE=DORINFO" + std::to_string(n) + ".DEF\r\nBBSPATH=" + install.dir() +
                          "/\r\nMAXGAMES=80\r\nMAXGAMESPLAYER=80\r\nMAXINIT=80\r\nCOUNTDOWN=3\r\n");
    nodes.push_back(std::make_unique<Node>(install, n, people[n - 1], "1"));
  }
  std::vector<Node*> starters, comers;
  for (int k = 0; k < 3; ++k) starters.push_back(nodes[static_cast<std::size_t>(k)].get());
  for (int k = 3; k < 6; ++k) comers.push_back(nodes[static_cast<std::size_t>(k)].get());
  {
    std::vector<std::pair<Node*, Script>> calls;
    for (Node* n : starters) calls.push_back({n, n->CallScript()});
    for (int failed : testing::InStep(calls)) ASSERT_LT(failed, 0);
  }

  std::vector<int> numbers;
  const int rounds = Rounds();
  for (int round = 0; round < rounds; ++round) {
    // The others' doors up to their title; then their key that begins the
    // start-up's tidying goes at the same moment as the starters' N.
    std::vector<std::pair<Node*, Script>> up;
    for (Node* n : comers) {
      Script s = n->CallScript();
      s.pop_back();
      up.push_back({n, s});
    }
    for (int failed : testing::InStep(up)) ASSERT_LT(failed, 0);
    std::vector<std::pair<Node*, Script>> race;
    for (Node* n : starters) race.push_back({n, {{"n", "ist initialisiert"}}});
    for (Node* n : comers) race.push_back({n, {n->CallScript().back()}});
    const std::vector<int> failed = testing::InStep(race);
    for (std::size_t k = 0; k < race.size(); ++k)
      ASSERT_LT(failed[k], 0) << "node " << race[k].first->number() << "\n"
                              << testing::ScreenText(race[k].first->caller());
    for (Node* n : starters) {
      testing::Caller& c = n->caller();
      numbers.push_back(testing::StartedGame(c));
      c.Type(" ");
      ASSERT_TRUE(c.WaitFor("du bist Spieler Nr.1")) << testing::ScreenText(c);
      if (n->Settle() == Showing::kGameScreen) {
        c.Type("q");
        ASSERT_TRUE(c.WaitFor(testing::kMainMarker)) << testing::ScreenText(c);
      }
      n->open_game = 0;
    }
    for (Node* n : comers) EXPECT_EQ(n->Quit(), 0) << n->number();
  }

  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "two starts got one number";
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(3 * rounds));
  int lost = 0;
  for (int number : numbers) {
    ASSERT_GT(number, 0);
    const games::GameFiles files = games::FilesOf(number);
    bool whole = true;
    for (const std::string* name : {&files.dat, &files.log, &files.msg, &files.tim}) {
      if (fs::is_regular_file(fs::path(install.dir()) / *name)) continue;
      ADD_FAILURE() << *name << " is gone";
      whole = false;
    }
    if (!whole) {
      ++lost;
      continue;
    }
    const testing::GameAudit a = testing::Audit(testing::ReadGame(install.dir(), number));
    for (const std::string& problem : a.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(a.game.player_count, 1) << number;
  }
  std::printf("%d rounds, %zu games started, %d lost a file\n", rounds, numbers.size(), lost);
  const std::string log = install.ReadFile("DOORKIT.LOG");
  EXPECT_EQ(log.find("belonged to a start that did not finish"), std::string::npos) << log;
  EXPECT_EQ(log.find(" is missing: game"), std::string::npos) << log;
  for (Node* n : starters) EXPECT_EQ(n->Quit(), 0) << n->number();
}

}  // namespace
}  // namespace play
