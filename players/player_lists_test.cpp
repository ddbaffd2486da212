// The player rankings: the exchange order, and the lists on the screen.
#include "players/player_lists.h"
#include "players/player_lists_view.h"

#include <random>

#include <gtest/gtest.h>

#include "doorkit/testing/fakes.h"
#include "players/test_support.h"

namespace players {
namespace {

using players::testing::Avg;
using players::testing::InTempDir;
using players::testing::Player;

// Checks the ranking order on its own and then the finished lists on a harness screen. The sort
// cases give names and averages in file order and compare the joined names, which makes the
// treatment of ties visible. The screen tests write a PLAYERS.DAT, draw with a made-up session and
// read back text and colours by position. The fixture's numbers are chosen so that each column,
// role and source of the caller's line can be told apart.
struct SortCase {
  std::vector<std::pair<std::string, int32_t>> file;  // name, average in file order
  std::string expected;                              // names after sorting
};

class ExchangeSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(ExchangeSortTest, GivesTheExchangeProceduresOrder) {
  std::vector<ListEntry> entries;
  for (const auto& [name, avg] : GetParam().file) entries.push_back({name, Avg(avg)});
  // Ten rows are more than any case holds, so the whole list is put in order here.
  ExchangeSort(entries, 10);
  std::string order;
  for (const auto& e : entries) order += e.name;
  EXPECT_EQ(order, GetParam().expected);
}

// In the first case pass 0 leaves A and B alone, as 5 is not below 5, then exchanges A with C and
// gives C, B, A; a stable sort would give CAB. In the fifth, pass 0 gives D, B, C, A, pass 1 D, C,
// B, A and pass 2 D, C, A, B. Replacing the procedure with a library sort would break these
// orders.
INSTANTIATE_TEST_SUITE_P(
    Ties, ExchangeSortTest,
    ::testing::Values(SortCase{{{"A", 5}, {"B", 5}, {"C", 7}}, "CBA"},  // ties end reversed
                      SortCase{{{"A", 1}, {"B", 3}, {"C", 3}, {"D", 2}}, "BCDA"},
                      SortCase{{{"N", -1}, {"Z", 0}, {"Y", 0}}, "ZYN"},  // negative below zeros
                      SortCase{{{"A", 0}, {"B", 0}, {"C", 0}}, "ABC"},
                      SortCase{{{"A", 2}, {"B", 1}, {"C", 2}, {"D", 3}}, "DCAB"},
                      SortCase{{}, ""}, SortCase{{{"A", 9}}, "A"}));

TEST(ExchangeSortTest, TopTenMatchTheFullProcedure) {
  // A fixed seed gives the same lists on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<ListEntry> entries;
    // The averages run from -2 to 2 only, so forty entries are bound to hold many ties, the one
    // place where the order depends on the exchanges made.
    for (int i = 0; i < 40; ++i)
      entries.push_back({std::to_string(i), Avg(static_cast<int32_t>(rng() % 5) - 2)});
    auto full = entries;
    ExchangeSort(full, full.size());
    ExchangeSort(entries, 10);
    // Positions from the eleventh on are not compared: after ten passes they are still as the
    // exchanges left them.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(entries[i].name, full[i].name) << "round " << round;
  }
}

class PlayerListScreenTest : public InTempDir {
 protected:
  // Twelve players whose Mr. X averages are 10 times their number.
  void SetUp() override {
    InTempDir::SetUp();
    std::vector<PlayerRecord> records;
    // Player 12 gets games 12, sum 84, highest 112, lowest -12 and average 120, so two mixed-up
    // columns show at once. The average is not sum / games, which proves that the stored value is
    // drawn. Detective averages are -i, which turns the order round for that role.
    for (int i = 1; i <= 12; ++i)
      records.push_back(Player(i, "Spieler " + std::to_string(i), {i, 7 * i, 100 + i, -i, 10 * i},
                               {1, 1, 1, 1, -i}));
    WriteFile("PLAYERS.DAT", SerializePlayerFile(records));
  }
  PlayerSession Session(const std::string& name) {
    PlayerSession s;
    s.caller_name = name;
    s.position = 1;
    // An average of 11 occurs nowhere in the file, where Mr. X averages are multiples of 10, so an
    // 11 on the caller's line can only come from this log-on record.
    s.logon_record = Player(99, name, {5, 55, 15, 5, 11});
    return s;
  }
  doorkit::testing::DoorHarness h;
};

TEST_F(PlayerListScreenTest, MrXListShowsTotalTenRowsAndTheCallersLine) {
  DrawPlayerList(h.door(), Session("Spieler 3"), Role::kMrX);
  const auto& s = h.screen();
  EXPECT_EQ(s.Text(7, 4, 18), "Total : 12 Players");
  EXPECT_EQ(s.At(4, 7).attr, 0x72);
  // "Total : " fills columns 4 to 11, so column 12 is the first digit. The upper half of the
  // attribute is background 7, the lower half the foreground, here 12.
  EXPECT_EQ(s.At(12, 7).attr, 0x7C);
  // Position 1 on row 9: name, best, worst, games, total, average.
  EXPECT_EQ(s.Text(9, 4, 10), "Spieler 12");
  EXPECT_EQ(s.Text(9, 33, 3), "112");
  EXPECT_EQ(s.Text(9, 43, 3), "-12");
  EXPECT_EQ(s.Text(9, 53, 2), "12");
  EXPECT_EQ(s.Text(9, 60, 2), "84");
  EXPECT_EQ(s.Text(9, 71, 4), "120 ");
  // Row 10 stays free between the first place and the others, which begin on row 11.
  EXPECT_EQ(s.Text(10, 4, 10), std::string(10, ' '));
  struct RowCase { int row; const char* name; int attr; };
  // Position p holds player 13 - p. The rows picked are the first and last of each colour band: 9
  // alone, 11 and 13, 14 and 16, 17 and 19.
  for (RowCase c : {RowCase{9, "Spieler 12", 0x7E}, RowCase{11, "Spieler 11", 0x7B},
                    RowCase{13, "Spieler 9 ", 0x7B}, RowCase{14, "Spieler 8 ", 0x79},
                    RowCase{16, "Spieler 6 ", 0x79}, RowCase{17, "Spieler 5 ", 0x71},
                    RowCase{19, "Spieler 3 ", 0x71}}) {
    EXPECT_EQ(s.Text(c.row, 4, 10), c.name) << "row " << c.row;
    EXPECT_EQ(s.At(4, c.row).attr, c.attr) << "row " << c.row;
  }
  EXPECT_EQ(s.Text(20, 4, 10), std::string(10, ' '));  // positions 11 and 12 are not shown
  EXPECT_EQ(s.Text(21, 4, 9), "Spieler 3");
  EXPECT_EQ(s.Text(21, 71, 2), "30");
  EXPECT_EQ(s.At(4, 21).attr & 0x0F, 12);
}

TEST_F(PlayerListScreenTest, DetectiveListUsesTheDetectiveStatistics) {
  DrawPlayerList(h.door(), Session("Spieler 1"), Role::kDetective);
  EXPECT_EQ(h.screen().Text(9, 4, 10), "Spieler 1 ");  // -1 is the highest average
  EXPECT_EQ(h.screen().Text(9, 71, 3), "-1 ");
  EXPECT_EQ(h.screen().Text(19, 4, 10), "Spieler 10");
}

TEST_F(PlayerListScreenTest, CallerMissingFromTheFileGetsHisLogOnRecord) {
  DrawPlayerList(h.door(), Session("Neu Ling"), Role::kMrX);
  EXPECT_EQ(h.screen().Text(21, 4, 8), "Neu Ling");
  EXPECT_EQ(h.screen().Text(21, 71, 2), "11");
}

TEST_F(PlayerListScreenTest, CallersLineIsHisLastRecordAsTheFileIsNow) {
  // Both Eva records carry different games, so the 2 at column 53 shows that the later record
  // wins. Three players fill rows 9, 11 and 12, which leaves row 13 blank.
  WriteFile("PLAYERS.DAT", SerializePlayerFile({Player(1, "Eva", {1, 1, 1, 1, 1}),
                                                Player(2, "Eva", {2, 2, 2, 2, 2}),
                                                Player(3, "Max", {3, 3, 3, 3, 3})}));
  DrawPlayerList(h.door(), Session("Eva"), Role::kMrX);
  EXPECT_EQ(h.screen().Text(7, 4, 18), "Total : 3 Players ");
  EXPECT_EQ(h.screen().Text(21, 53, 2), "2 ");
  EXPECT_EQ(h.screen().Text(13, 4, 3), "   ");  // only three rows drawn
}

TEST_F(PlayerListScreenTest, MenuEntryWaitsForAKey) {
  // Two keys are queued so that the second one is still there to be fetched if the list takes just
  // one.
  h.Type("x");
  h.Type("y");
  ShowMysList(h.door(), Session("Spieler 3"));
  EXPECT_EQ(h.screen().Text(9, 4, 10), "Spieler 12");
  EXPECT_EQ(h.door().GetKey(), 'y');  // exactly one key was taken
}

TEST_F(PlayerListScreenTest, ControlBytesInANameAreShownAsBlanks) {
  WriteFile("PLAYERS.DAT", SerializePlayerFile({Player(1, "Eva\x01\x1B[9Z", Avg(5))}));
  DrawPlayerList(h.door(), Session("Eva\x01\x1B[9Z"), Role::kMrX);
  // Each control byte becomes one blank, while the printable "[9Z" stays, so the name keeps its
  // width.
  EXPECT_EQ(h.screen().Text(9, 4, 9), "Eva  [9Z ");
  EXPECT_EQ(h.screen().Text(21, 4, 9), "Eva  [9Z ");
  EXPECT_EQ(h.sent().find('\x01'), std::string::npos);
  // Searches for the whole sequence, as a lone ESC may also belong to the door's own cursor and
  // colour output.
  EXPECT_EQ(h.sent().find("\x1B[9Z"), std::string::npos);
}

}  // namespace
}  // namespace players
