/*
 * Tests the league screens from file to screen: a sample league is serialized into the test's
 * directory, ShowLeague runs against a door harness, and the cells drawn are compared. The keys
 * are typed beforehand because ShowLeague waits for one after each page.
 */
#include "utilities/league/league_view.h"

#include <gtest/gtest.h>

#include "doorkit/testing/fakes.h"
#include "doorkit/testing/in_temp_dir.h"
#include "utilities/league/league.h"

namespace league {
namespace {

class LeagueScreen : public doorkit::testing::InTempDir {
 protected:
  doorkit::testing::DoorHarness h;
};

// The third name has 28 characters, too many for a column, so that the cut is tested. Averages
// agree with their sums, as in 1700 / 2 = 850.
LeagueView SampleLeague() {
  LeagueView v;
  v.league = "ELBE";
  v.board = "BOXB";
  v.seq = 3;
  v.time = 1798790400;  // 2027-01-01 08:00 UTC
  v.boards = {{"BOXA", "Vemo-Box", 5, 0, 0, 2}, {"BOXB", "Nord-Box", 2, 0, 0, 1}};
  v.players = {{"BOXA", {"Hans Meier", {2, 1700, 900, 800, 850}, {1, 40, 40, 40, 40}}},
               {"BOXA", {"Erika Muster", {1, -300, -300, -300, -300}, {}}},
               {"BOXB", {"Karl Klammer mit sehr langem", {}, {3, 900, 400, 200, 300}}}};
  v.best_mrx = {{"BOXA", {"Hans Meier", 900}}};
  v.best_detectives = {{"BOXB", {"Karl Klammer", 400}}, {"BOXA", {"Hans Meier", 40}}};
  return v;
}

TEST_F(LeagueScreen, RankingsThenBestListsEachNameWithItsBoard) {
  WriteFile("VEMOLIGA.DAT", SerializeLeagueBody(SampleLeague()));
  h.Type("x");
  h.Type("y");
  ShowLeague(h.door());
  // The first page has to be fetched by its text, since the second has replaced it by now.
  const doorkit::Screen rankings = h.When("Liga ELBE");
  EXPECT_EQ(rankings.Text(8, 7, 21), "Hans Meier @ Vemo-Box");
  EXPECT_EQ(rankings.Text(8, 33, 3), "850");
  // At takes the column first, Text the row. 0x7E is background 7 with foreground 14, the leader's
  // colour.
  EXPECT_EQ(rankings.At(7, 8).attr, 0x7E);
  EXPECT_EQ(rankings.Text(10, 7, 23), "Erika Muster @ Vemo-Box");
  EXPECT_EQ(rankings.Text(10, 33, 4), "-300");
  EXPECT_EQ(rankings.At(7, 10).attr, 0x7B);
  EXPECT_EQ(rankings.Text(8, 44, 25), "Karl Klammer m @ Nord-Box") << "cut before the average";
  EXPECT_EQ(rankings.Text(10, 44, 21), "Hans Meier @ Vemo-Box");
  EXPECT_EQ(rankings.Text(20, 2, 46), "Liga ELBE: 2 Boxen, Stand 01.01.2027 08:00 UTC");

  const doorkit::Screen& best = h.screen();
  EXPECT_EQ(best.Text(8, 7, 21), "Hans Meier @ Vemo-Box");
  EXPECT_EQ(best.Text(8, 33, 3), "900");
  EXPECT_EQ(best.Text(8, 44, 23), "Karl Klammer @ Nord-Box");
  EXPECT_EQ(PlayerAtBoard("Karl", "Eine sehr lange Boxname", 25), "Karl @ Eine sehr lange Bo");
  EXPECT_EQ(best.Text(10, 70, 2), "40");
  EXPECT_EQ(best.Text(20, 2, 33), "Boxen: Vemo-Box (2), Nord-Box (1)");
}

TEST_F(LeagueScreen, NoLeagueYetIsSaidAndOneKeyAwaited) {
  h.Type("x");
  h.Type("y");
  ShowLeague(h.door());
  EXPECT_TRUE(h.Showed("Die Liga ist noch nicht eingetroffen"));
  // The second key is still waiting, which proves that the early return took just one.
  EXPECT_EQ(h.door().GetKey(), 'y');
}

}  // namespace
}  // namespace league
