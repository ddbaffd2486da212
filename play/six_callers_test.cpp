// Six callers, one after another, start and fill a game the way the main
// menu drives it (listing, then key N or M), and the last one reads the
// logbook from the game screen.
#include <gtest/gtest.h>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "games/directory.h"
#include "games/directory_view.h"
#include "games/start_join_view.h"
#include "games/test_support.h"
#include "play/gamescreen.h"

namespace play {
namespace {

using doorkit::operator""_cp;

using SixCallers = games::testing::InTempDir;

TEST_F(SixCallers, StartAndFillAGameThenReadItsLogbook) {
  const char* names[] = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
  const games::Limits limits{10, 3, 5};
  for (int i = 0; i < 6; ++i) {
    doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
    info.caller_name = names[i];
    doorkit::testing::DoorHarness h(info);
    h.clock().Set({2026, 3, 14, 6, 18, 7, 0, 0});
    h.random().Push(10 * i);
    games::ListingResults listed = games::DrawGameList(h.door(), names[i]);
    EXPECT_EQ(listed.games_listed, i == 0 ? 0 : 1);
    if (i > 0) {
      EXPECT_EQ(h.screen().Text(9 + i, 17, 2), "1 ") << "waiting with " << i << " players";
    }
    if (i == 0) {
      h.Type("x");
      h.Type("x");
      games::StartGame(h.door(), names[i], limits);
    } else {
      h.Type("1\r");
      h.Type("x");
      games::JoinGame(h.door(), names[i], limits);
    }
    std::string you = std::string(names[i]) + ", du bist Spieler Nr." + std::to_string(i + 1) + " in diesem Game";
    EXPECT_EQ(h.screen().Text(22, 11, static_cast<int>(you.size())), you);
  }

  games::Game g;
  ASSERT_TRUE(games::Load(g, 1));
  ASSERT_EQ(g.player_count, 6);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(g.Slot(k).name, names[k - 1]);
    EXPECT_EQ(g.Slot(k).town, 10 * (k - 1) + 1);
  }

  // Mr. X's listing: full, not waiting, his move (blinking).
  doorkit::testing::DoorHarness x;
  games::DrawGameList(x.door(), names[0]);
  for (int row = 10; row <= 14; ++row) EXPECT_EQ(x.screen().Text(row, 17, 1), " ");
  EXPECT_EQ(x.screen().Text(15, 17, 1), "1");
  EXPECT_EQ(x.screen().At(17, 15).attr, 0xF6);

  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.caller_name = names[5];
  doorkit::testing::DoorHarness h(info);
  for (std::string keys : {"F", "x", "Q"}) h.Type(keys);
  GameScreen(h.door(), names[5], 1);
  // After the logbook the next pass draws the players over rows 6-11.
  EXPECT_EQ(h.screen().Text(11, 20, 7), "Lea Eck");
  std::string sent = h.sent();
  EXPECT_NE(sent.find("Fahrtenbuch für Spiel : 1"_cp), std::string::npos);
  EXPECT_NE(sent.find("Otto Wal initialisiert Spiel am 14.3.2026 um 18:07 Uhr"), std::string::npos);
  EXPECT_NE(sent.find("Lea Eck beschliesst am 14.3.2026 um 18:07 Uhr mitzuspielen"), std::string::npos);
  EXPECT_NE(sent.find("Das Spiel kann beginnen, der Unbekannte muss den ersten Zug machen"), std::string::npos);
}

}  // namespace
}  // namespace play
