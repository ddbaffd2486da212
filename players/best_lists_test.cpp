// Best lists: the insertion rule with its ties, the files as they are
// rewritten, the failure paths, and the lists on the screen.
#include "players/best_lists.h"
#include "players/best_lists_view.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/fakes.h"
#include "players/test_support.h"

namespace players {
namespace {

using doorkit::operator""_cp;
using players::testing::InTempDir;

// A list from "name:score" items; names are single letters for short orders.
std::vector<BestListEntry> List(std::initializer_list<const char*> items) {
  std::vector<BestListEntry> out;
  for (std::string item : items) {
    // Splits at the first colon, so ":" gives an entry with empty name and score. Each item needs
    // a colon: without one, npos + 1 wraps to 0 and the whole item becomes the score as well.
    auto colon = item.find(':');
    out.push_back({item.substr(0, colon), item.substr(colon + 1)});
  }
  return out;
}

// Joins the names in list order, so that one string comparison checks both order and length. With
// one-letter names, each character is one position.
std::string Names(const std::vector<BestListEntry>& list) {
  std::string out;
  for (const auto& e : list) out += e.name.empty() ? "." : e.name;
  return out;
}

// B and C share 1800 so that a new 1800 shows where ties go, and J's 700 is the mark to beat for
// getting in.
const std::vector<BestListEntry> kTen =
    List({"A:2000", "B:1800", "C:1800", "D:1500", "E:1200", "F:1100", "G:1000", "H:900", "I:800", "J:700"});

struct InsertCase {
  const char* what;
  std::vector<BestListEntry> list;
  std::vector<BestListEntry> results;
  std::string expected;  // names in order, "." for an empty entry
};

class InsertTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertTest, EntersAsTheExchangeRuleSays) {
  EXPECT_EQ(Names(EnterIntoList(GetParam().list, GetParam().results)), GetParam().expected)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertTest,
    ::testing::Values(
        InsertCase{"equal scores stay ahead", kTen, List({"N:1800"}), "ABCNDEFGHI"},
        InsertCase{"equal to the tenth stays out", kTen, List({"N:700"}), "ABCDEFGHIJ"},
        InsertCase{"one above the tenth gets in", kTen, List({"N:701"}), "ABCDEFGHIN"},
        InsertCase{"a new best", kTen, List({"N:2001"}), "NABCDEFGHI"},
        InsertCase{"twenty empty lines", List({":", ":", ":", ":", ":", ":", ":", ":", ":", ":"}),
                   List({"N:1500"}), "N........."},
        InsertCase{"negative loses to an empty entry", List({"A:100", ":"}), List({"N:-5"}), "A........."},
        InsertCase{"zero does not pass an empty entry", List({":", ":"}), List({"N:0"}), ".........."},
        InsertCase{"five detectives in slot order", {},
                   List({"P:500", "Q:500", "R:900", "S:500", "T:-1"}), "RPQS......"},
        InsertCase{"always compared with the new score", List({"A:500", "B:100", "C:200"}),
                   List({"N:300"}), "ANBC......"},
        InsertCase{"junk score lines count as 0", List({"A:abc", "B:12x", "C: 50"}), List({"N:10"}),
                   "NACB......"},
        InsertCase{"entries beyond ten are entered first", List({"A:90", "B:80", "C:70", "D:60", "E:50",
                                                                  "F:40", "G:30", "H:20", "I:10", "J:5",
                                                                  "K:15", "L:1"}),
                   List({"N:85"}), "ANBCDEFGHK"}));

TEST(ScoreValueTest, ConvertsLikeTheDoorsNumberConversion) {
  struct Case { const char* line; int value; };
  // Blanks are skipped only in front, so "42 " is 0, and a tab is not a blank. "32768" and
  // "-32768" sit on either side of the range check, and the long run of nines must give 0 without
  // overflowing.
  for (Case c : {Case{"", 0}, Case{"1750", 1750}, Case{"-700", -700}, Case{"   42", 42},
                 Case{"42 ", 0}, Case{"4 2", 0}, Case{"abc", 0}, Case{"-", 0}, Case{"+5", 5},
                 Case{"32767", 32767}, Case{"-32768", -32768}, Case{"32768", 0},
                 Case{"99999999999999999999", 0}, Case{"\t5", 0}}) {
    EXPECT_EQ(ScoreValue(c.line), c.value) << '"' << c.line << '"';
  }
}

TEST(BestListFormatTest, LinesAreKeptAsRead) {
  // Six lines that between them end in CR LF, LF and a lone CR; the last is empty and becomes
  // Max's score.
  std::string data = "Hans Meier  \r\n 0900\r\nEva\n-7\rMax\r\n\r\n";
  auto list = ParseBestList(data);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (BestListEntry{"Hans Meier  ", " 0900"}));
  EXPECT_EQ(list[1], (BestListEntry{"Eva", "-7"}));
  EXPECT_EQ(list[2], (BestListEntry{"Max", ""}));
  EXPECT_EQ(ScoreValue(list[0].score), 900);
  // Only the line ends change, all to CR LF. The blanks after the name and the " 0900" stay,
  // although its value is 900.
  EXPECT_EQ(SerializeBestList(list), "Hans Meier  \r\n 0900\r\nEva\r\n-7\r\nMax\r\n\r\n");
  // A name at the end without its score line; Ctrl-Z ends the file.
  EXPECT_EQ(ParseBestList("A\r\n1\r\nB"), List({"A:1", "B:"}));
  // The literal is split after \x1A because B is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(ParseBestList("A\r\n1\r\n\x1A" "B\r\n2\r\n"), List({"A:1"}));
  EXPECT_EQ(ParseBestList(std::string(300, 'x') + "\r\n5\r\n")[0].name, std::string(255, 'x'));
}

// The list names are relative paths, so these tests read and write their files in the current
// directory, beside a door whose screen and log can be examined.
class BestListFileTest : public InTempDir {
 protected:
  doorkit::testing::DoorHarness h;
  // Gives only the first of the two message lines. With a twelve-character file name it is 36
  // characters long, the width the tests read from the screen.
  std::string MissingLines(const char* file) {
    return std::string("Datei ") + file + " nicht gefunden !!";
  }
};

TEST_F(BestListFileTest, EnteringAResultRewritesTwentyLines) {
  WriteFile("VEMOFANG.MYS", SerializeBestList(kTen));
  EnterResults(h.door(), BestList::kMrX, {{"Neu", 1800}});
  auto expected = kTen;
  // The new 1800 goes behind B and C, which have the same score, so it lands at index 3 and J
  // falls off the end.
  expected.insert(expected.begin() + 3, BestListEntry{"Neu", "1800"});
  expected.pop_back();
  EXPECT_EQ(ReadFile("VEMOFANG.MYS"), SerializeBestList(expected));
  EXPECT_EQ(h.screen().Text(1, 1, 5), "     ");  // no message
}

TEST_F(BestListFileTest, NegativeScoreIsWrittenWithItsSign) {
  // The file is made under a lower-case name, while the update asks for VEMOFANG.DET.
  WriteFile("vemofang.det", SerializeBestList(std::vector<BestListEntry>(10, {"Z", "-1000"})));
  // Eva's -700 beats the stored -1000 entries and takes the top, then Max's 5 passes her. Two of
  // the ten Z entries drop out.
  EnterResults(h.door(), BestList::kDetectives, {{"Eva", -700}, {"Max", 5}});
  EXPECT_EQ(Names(ParseBestList(ReadFile("vemofang.det"))), "MaxEvaZZZZZZZZ");
  // The first 19 bytes are exactly the two new entries with their line ends: 5 + 3 + 5 + 6.
  EXPECT_EQ(ReadFile("vemofang.det").substr(0, 19), "Max\r\n5\r\nEva\r\n-700\r\n");
  // Where file names are case-sensitive, a second file in upper case would mean that a new list
  // was started beside the old one. Where they are not, both names exist but are the same file,
  // which is allowed.
  EXPECT_FALSE(Exists("VEMOFANG.DET") && !std::filesystem::equivalent("VEMOFANG.DET", "vemofang.det"));
}

TEST_F(BestListFileTest, LineEndsInANewNameNeitherSplitNorEndTheList) {
  WriteFile("VEMOFANG.DET", SerializeBestList(kTen));
  // Each control byte becomes one blank, so CR LF inside a name leaves two.
  EnterResults(h.door(), BestList::kDetectives, {{"Ev\r\na", 2100}, {"Ma\x1Ax", 1900}});
  auto list = ParseBestList(ReadFile("VEMOFANG.DET"));
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], (BestListEntry{"Ev  a", "2100"}));
  EXPECT_EQ(list[2], (BestListEntry{"Ma x", "1900"}));
  EXPECT_EQ(list[9], (BestListEntry{"H", "900"}));
}

TEST_F(BestListFileTest, MissingListIsReportedAndMadeWithTheResult) {
  WriteFile("VEMOFANG.MYS", SerializeBestList(List({"M:5000"})));
  // Slot 1 goes to the Mr. X list and the other five to the detectives'. D2 with -20 and D4 with 0
  // do not beat an empty entry's 0, and D3 stays behind D1 on the tie.
  EnterBestLists(h.door(), {{{"X", 300}, {"D1", 1750}, {"D2", -20}, {"D3", 1750}, {"D4", 0}, {"D5", 9}}});
  EXPECT_EQ(Names(ParseBestList(ReadFile("VEMOFANG.MYS"))), "MX........");
  // The detectives' list holds the detectives only, never the Mr. X list.
  EXPECT_EQ(Names(ParseBestList(ReadFile("VEMOFANG.DET"))), "D1D3D5.......");
  // The Mr. X update succeeded and printed nothing, so this message starts on the first row.
  EXPECT_EQ(h.screen().Text(1, 1, 36), MissingLines("VEMOFANG.DET"));
  EXPECT_EQ(h.screen().Text(2, 1, 29), "Bitte Verzeichnis überprüfen!"_cp);
  EXPECT_NE(h.Log().find("VEMOFANG.DET was missing at a game's end: made anew with this game's results"),
            std::string::npos)
      << h.Log();
  // The log names only the list that was made anew.
  EXPECT_EQ(h.Log().find("VEMOFANG.MYS"), std::string::npos) << h.Log();
}

// A list whose name is no plain file (a directory here, a link the same)
// is reported and left alone; the other list still gets its results.
TEST_F(BestListFileTest, ListThatIsNoPlainFileIsReportedAndLeftAlone) {
  std::filesystem::create_directory("VEMOFANG.MYS");
  // An empty file is not a missing one: it parses to no entries, is padded to ten and is updated
  // without a message.
  WriteFile("VEMOFANG.DET", "");
  EnterBestLists(h.door(), {{{"X", 300}, {"D1", 1}, {"D2", 2}, {"D3", 3}, {"D4", 4}, {"D5", 5}}});
  EXPECT_TRUE(std::filesystem::is_directory("VEMOFANG.MYS"));
  // The scores rise with the slots, so each detective passes the one before and the order is
  // reversed.
  EXPECT_EQ(Names(ParseBestList(ReadFile("VEMOFANG.DET"))), "D5D4D3D2D1.....");
  EXPECT_EQ(h.screen().Text(1, 1, 65), "Datei VEMOFANG.MYS ist keine gew\x94hnliche Datei - Informiere Sysop");
  // Called directly, the update reports the refusal as an outcome and does not let the exception
  // out.
  EXPECT_EQ(UpdateBestListFile("VEMOFANG.MYS", {{"X", 1}}), UpdateOutcome::kNotPlainFile);
}

class ShowBestListsTest : public BestListFileTest {};

TEST_F(ShowBestListsTest, BothListsInTheirColumnsRowsAndColours) {
  WriteFile("VEMOFANG.MYS", SerializeBestList(kTen));
  WriteFile("VEMOFANG.DET", SerializeBestList(List({"Eva:1750", "Max:-700", "Udo:"})));
  // Two keys are queued: ShowBestLists must take the first, and the second must still be there for
  // the check at the end.
  h.Type("x");
  h.Type("y");
  ShowBestLists(h.door());
  const auto& s = h.screen();
  struct RowCase { int row; const char* name; const char* score; int attr; };
  // Entry 1 is on row 8, row 9 stays blank, and entries 2 to 10 fill rows 10 to 18. The low digit
  // of attr is the text colour, which changes after ranks 1, 4 and 7; the 7 in front is the light
  // grey background. An attr of -1 skips the colour check.
  for (RowCase c : {RowCase{8, "A", "2000", 0x7E}, RowCase{9, " ", "    ", -1},
                    RowCase{10, "B", "1800", 0x7B}, RowCase{12, "D", "1500", 0x7B},
                    RowCase{13, "E", "1200", 0x79}, RowCase{15, "G", "1000", 0x79},
                    RowCase{16, "H", "900 ", 0x71}, RowCase{18, "J", "700 ", 0x71},
                    RowCase{19, " ", "    ", -1}}) {
    EXPECT_EQ(s.Text(c.row, 7, 1), c.name) << "row " << c.row;
    EXPECT_EQ(s.Text(c.row, 33, 4), c.score) << "row " << c.row;
    if (c.attr >= 0) {
      // At takes the column first, while Text takes the row first.
      EXPECT_EQ(s.At(7, c.row).attr, c.attr) << "row " << c.row;
    }
  }
  EXPECT_EQ(s.Text(8, 44, 3), "Eva");
  EXPECT_EQ(s.Text(8, 70, 4), "1750");
  EXPECT_EQ(s.Text(10, 44, 3), "Max");
  EXPECT_EQ(s.Text(10, 70, 4), "-700");
  EXPECT_EQ(s.At(44, 10).attr, 0x7B);
  EXPECT_EQ(s.Text(11, 44, 3), "Udo");
  // The list has three entries, so nothing is drawn on the row where a fourth would go.
  EXPECT_EQ(s.Text(12, 44, 3), "   ");
  EXPECT_EQ(h.door().GetKey(), 'y');  // one key was waited for
}

TEST_F(ShowBestListsTest, MissingListShowsTheMessageAndTheOtherList) {
  WriteFile("VEMOFANG.DET", SerializeBestList(List({"Eva:1750"})));
  h.Type("x");
  ShowBestLists(h.door());
  EXPECT_EQ(h.screen().Text(1, 1, 36), MissingLines("VEMOFANG.MYS"));
  EXPECT_EQ(h.screen().Text(2, 1, 29), "Bitte Verzeichnis überprüfen!"_cp);
  // A missing Mr. X list must not stop the loop before the detectives' list is drawn.
  EXPECT_EQ(h.screen().Text(8, 44, 3), "Eva");
}

TEST_F(ShowBestListsTest, MissingListsAreReportedBelowTheirOwnColumns) {
  // Both messages start on the row where the screen left the cursor, the
  // detectives' below their column, not wherever the other list ended.
  struct Case {
    bool mys, det;
  };
  // The first pass has only the detectives' list missing, the second both, so each message is
  // checked with and without its neighbour.
  for (Case c : {Case{true, false}, Case{false, false}}) {
    // Both files are removed first because the directory is shared by the passes, and the first
    // one leaves a Mr. X list behind.
    std::filesystem::remove("VEMOFANG.MYS");
    std::filesystem::remove("VEMOFANG.DET");
    if (c.mys) WriteFile("VEMOFANG.MYS", SerializeBestList(kTen));
    // Each pass needs its own door, as text left on a used screen could satisfy or spoil the
    // checks.
    doorkit::testing::DoorHarness fresh;
    fresh.Type("x");
    ShowBestLists(fresh.door());
    const auto& s = fresh.screen();
    // Column 38 is the message column 1 plus the distance between the lists' name columns, 44 - 7.
    EXPECT_EQ(s.Text(1, 38, 36), MissingLines("VEMOFANG.DET")) << c.mys;
    EXPECT_EQ(s.Text(2, 38, 29), "Bitte Verzeichnis überprüfen!"_cp) << c.mys;
    EXPECT_EQ(s.Text(1, 1, 36), c.mys ? std::string(36, ' ') : MissingLines("VEMOFANG.MYS")) << c.mys;
    EXPECT_EQ(s.Text(18, 7, 1), c.mys ? "J" : " ");
    // Row 18 is the last row of a full list; a message placed after the list instead of at the
    // saved cursor row could show up here.
    EXPECT_EQ(s.Text(18, 37, 36), std::string(36, ' '));
  }
}

TEST_F(ShowBestListsTest, JunkLinesAreCutToTheirColumns) {
  // Both lines are far wider than their columns, but shorter than the 255 characters at which
  // reading cuts them, so the cut under test is the one made when drawing.
  WriteFile("VEMOFANG.MYS", std::string(200, 'n') + "\r\n" + std::string(40, '9') + "\r\n");
  WriteFile("VEMOFANG.DET", "");
  h.Type("x");
  ShowBestLists(h.door());
  // Names start in column 7 and scores in column 33, which leaves 26 characters for the name; the
  // 27th is the first digit of the score.
  EXPECT_EQ(h.screen().Text(8, 7, 27), std::string(26, 'n') + "9");
  // The score must end before column 43, and the empty detectives' list draws nothing from column
  // 44.
  EXPECT_EQ(h.screen().Text(8, 43, 2), "  ");
}

TEST_F(ShowBestListsTest, ControlBytesInAListAreShownAsBlanks) {
  // 1 would wait for Enter, 12 clear the screen, 27 start a terminal code.
  WriteFile("VEMOFANG.MYS", "A\x01" "B\r\n\x0C" "12\r\n");
  // The literal is split after \x07 because the 9 that follows is a hex digit.
  WriteFile("VEMOFANG.DET", "Max\r\n\x1B[9Z\x07" "9\r\n");
  h.Type("x");
  ShowBestLists(h.door());
  EXPECT_EQ(h.screen().Text(8, 7, 3), "A B");
  EXPECT_EQ(h.screen().Text(8, 33, 3), " 12");
  EXPECT_EQ(h.screen().Text(8, 44, 3), "Max");
  // ESC and \x07 each become one blank and the characters between them stay, so the columns keep
  // their places.
  EXPECT_EQ(h.screen().Text(8, 70, 6), " [9Z 9");
  // The bytes sent to the caller are checked too, because a control byte could take effect there
  // without showing in the screen text. ESC is left out of this loop and looked for with the rest
  // of its code below, since the door's own terminal codes may begin with it.
  for (char c : {'\x01', '\x07', '\x0C'}) EXPECT_EQ(h.sent().find(c), std::string::npos) << int(c);
  EXPECT_EQ(h.sent().find("\x1B[9Z"), std::string::npos);
}

}  // namespace
}  // namespace players
