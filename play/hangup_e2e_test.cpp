// A caller whose line drops (SIGHUP from the host) at any screen of a
// game's end: the built door ends in order, and the game is over and
// scored exactly once.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>

#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/caller.h"
#include "doorkit/testing/screen_assert.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "play/test_support.h"
#include "players/best_lists.h"
#include "players/player_record.h"

namespace play {
namespace {

using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;

struct Ending {
  const char* what;
  std::function<void(games::Game&)> state;  // the game one step before its end
  std::string first, last;                  // the caller who ends it
  std::vector<std::string> keys;            // from the game screen to the first screen of the end
  std::vector<std::string> screens;         // the end's screens, each waiting for a key
};

const Ending kEndings[] = {
    {"capture", [](games::Game&) {}, "Eva", "Hai", {"r", "3", "15\r"}, {"gefangen", "knast", "gameover"}},
    {"escape", [](games::Game& g) { for (auto& s : g.slots) s.move = 25; }, "Otto", "Wal", {"r"},
     {"rbuero", "GEWONNEN", "gameover"}},
    {"surrender",
     [](games::Game& g) {
       for (int k = 2; k <= 6; ++k) g.Slot(k).move = 1;
       g.Slot(3).town = 16;
     },
     "Otto", "Wal", {"r", "3", "16\r", "J\r"}, {"AUFGEBEN", "gameover"}},
};

class HangUpAtTheEnd : public testing::SixPlayers {};

TEST_F(HangUpAtTheEnd, TheGameIsOverAndScoredOnce) {
  const std::string built = std::string(VEMO_BINARY_DIR) + "/door";
  for (const Ending& ending : kEndings) {
    for (std::size_t at = 0; at < ending.screens.size(); ++at) {
      SCOPED_TRACE(std::string(ending.what) + ", at \"" + ending.screens[at] + "\"");
      Reset();
      ending.state(game_);
      WriteGame();
      DoorInstallation install(built, "vemofang");
      for (const char* name : {"GAME0001.DAT", "GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM", "PLAYERS.DAT",
                               "VEMOFANG.MYS", "VEMOFANG.DET"})
        install.WriteFile(name, ReadFile(name));
      install.WriteFile("vemofang.cf1", install.NodeConfig(1));
      install.WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", ending.first, ending.last, 1));
      auto c = Caller::Start({.program = install.program_path(),
                              .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                              .cwd = install.dir()});
      ASSERT_TRUE(c->Answer("Welche Grafikdarstellung", "1"));
      ASSERT_TRUE(c->Answer("Version 1.2", "x"));
      ASSERT_TRUE(c->Type("w1\r"));
      for (const std::string& keys : ending.keys) ASSERT_TRUE(c->Type(keys));
      // Each screen of the end waits for its key: the caller reads it there.
      auto shown = [&](std::size_t i) {
        const doorkit::Screen picture = doorkit::testing::PictureOf(
            doorkit::ReadWholeFile(built + "/GRAPH/" + ending.screens[i] + ".ANS").value_or("?"));
        return c->WaitReady() && doorkit::testing::ShowsPicture(c->screen(), picture);
      };
      for (std::size_t i = 0; i < at; ++i) {
        ASSERT_TRUE(shown(i)) << ending.screens[i];
        c->Type(" ");
      }
      EXPECT_TRUE(shown(at)) << "the screen was shown";
      ::kill(c->pid(), SIGHUP);
      EXPECT_EQ(c->WaitExit(), 0);

      games::Game game;
      games::ParseGameRecord(install.ReadFile("GAME0001.DAT"), game);
      EXPECT_TRUE(game.Over());
      const std::string log = install.ReadFile("GAME0001.LOG");
      EXPECT_EQ(log.find("GAME OVER"), log.rfind("GAME OVER"));
      EXPECT_NE(log.find("GAME OVER"), std::string::npos);
      for (const players::PlayerRecord& r : players::ParsePlayerFile(install.ReadFile("PLAYERS.DAT"))) {
        const players::RoleStats& stats = r.Name() == "Otto Wal" ? r.mrx : r.detective;
        EXPECT_EQ(stats.games, 1) << r.Name();
        EXPECT_EQ(stats.sum, game.Slot(game.SlotOf(r.Name())).score) << r.Name();
      }
      const auto mys = players::ParseBestList(install.ReadFile("VEMOFANG.MYS"));
      EXPECT_EQ(mys[0], (players::BestListEntry{"Otto Wal", std::to_string(game.Slot(1).score)}));
      int detectives = 0;
      for (const auto& entry : players::ParseBestList(install.ReadFile("VEMOFANG.DET"))) detectives += entry.name != "Alt";
      EXPECT_EQ(detectives, 5);
    }
  }
}

}  // namespace
}  // namespace play
