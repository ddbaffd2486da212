// VEMOBULL.HTM: what it shows of the lists, the players and the games, as
// data, in one valid file that needs nothing from outside.
#include "utilities/bull/web_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "doorkit/kit/console.h"
#include "doorkit/testing/fakes.h"
#include "games/test_support.h"
#include "players/player_file.h"
#include "players/test_support.h"

namespace bull {
namespace {

class WebPageTest : public games::testing::InTempDir {
 protected:
  // Two lists, three players (one named to break a page), and four games:
  // one filling, one at Mr. X's move, one where two detectives may move,
  // one over.
  void Install() {
    WriteFile("vemofang.cfg", "COUNTDOWN = 3\r\n");
    WriteFile("VEMOFANG.MYS", "Otto Wal\r\n1750\r\nEva <b>Hai</b>\r\n-700\r\n");
    WriteFile("VEMOFANG.DET", "Kai Dorn\r\n1300\r\nM\x81ller & S\x94hne\r\n\x31\x32\x30\x30\r\n");
    std::vector<players::PlayerRecord> records;
    records.push_back(players::testing::Player(1, "Otto Wal"));
    records.push_back(players::testing::Player(2, "Jan \x1b[2JOtt"));
    records.push_back(players::testing::Player(3, "Kai Dorn"));
    records[0].mrx = {2, 900, 500, 400, 450};
    records[2].detective = {3, 1500, 700, 200, 500};
    WriteFile(players::kPlayerFileName, players::SerializePlayerFile(records));
    const std::vector<std::string> six = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
    games::testing::WriteGame(2, {"Otto Wal", "Eva Hai", "Uwe Ast"});
    games::testing::WriteGame(3, six, {4, 4, 4, 4, 4, 4});
    games::testing::WriteGame(5, six, {5, 5, 4, 5, 4, 5});
    games::testing::WriteGame(7, six, {26});
  }
  int Run() {
    doorkit::Console console(false, [](std::string_view) {}, clock_);
    return RunBulletinMaker(console);
  }
  doorkit::testing::FakeClock clock_;
};

TEST_F(WebPageTest, ShowsTheListsThePlayersAndTheGamesAsData) {
  Install();
  ASSERT_EQ(Run(), 0);
  const std::string page = ReadFile("VEMOBULL.HTM");
  ASSERT_FALSE(page.empty());
  // The lists in their order, each name escaped and in UTF-8.
  const char* in_order[] = {"All Time Best Mysterious", "Otto Wal", "1750", "Eva &lt;b&gt;Hai&lt;/b&gt;", "-700",
                            "All Time Best Detectives", "Kai Dorn", "1300", "Müller &amp; Söhne", "1200",
                            "Rangliste der Spieler", "Kai Dorn", "1500", "Otto Wal", "900", "Jan  [2JOtt",
                            "Laufende Spiele"};
  std::size_t at = 0;
  for (const char* text : in_order) {
    const std::size_t found = page.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " after " << at << "\n" << page;
    at = found;
  }
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  // Game 2 fills, game 3 waits for Mr. X, in game 5 two detectives may move, game 7 is over.
  EXPECT_NE(page.find("wartet auf Mitspieler (3 von 6)"), std::string::npos) << page;
  EXPECT_NE(page.find("<td class=\"n\">3</td><td>Otto Wal (Mr. X), Eva Hai, Uwe Ast, Ina Bach, Kai Dorn, Lea "
                      "Eck</td><td class=\"n\">4</td><td class=\"turn\">Otto Wal</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td class=\"turn\">Uwe Ast, Kai Dorn</td>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<td class=\"n\">7</td>"), std::string::npos) << page;
  // Nothing from outside, and nothing of where anybody is.
  for (const char* outside : {"http", "src=", "<link", "<script", "url(", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  for (const char* secret : {"Ort", "Stadt", "Ticket", "Lübeck"}) EXPECT_EQ(page.find(secret), std::string::npos) << secret;
}

// The page is valid HTML to Debian's tidy, without a warning.
TEST_F(WebPageTest, IsValidHtml) {
  if (std::system("command -v tidy >/dev/null 2>&1") != 0) GTEST_SKIP() << "tidy is not installed";
  Install();
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(std::system("tidy -q -e VEMOBULL.HTM >tidy.out 2>&1"), 0) << ReadFile("tidy.out");
}

}  // namespace
}  // namespace bull
