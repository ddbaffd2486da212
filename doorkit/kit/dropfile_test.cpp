/*
 * Builds drop files line by line as text, parses them and compares the resulting fields, then
 * checks the shape test, the kind told from a name and the search in a directory. The parsing
 * tests mostly copy one of two complete sample files and change single entries, so a differing
 * result comes from the changed line. The search tests work on real files in a temporary directory
 * and add them step by step, so the order of creation is part of what they check.
 */
#include "doorkit/kit/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "doorkit/testing/work_dir.h"

namespace doorkit {
namespace {

using Kind = KitDropFile::Kind;

// Each entry gets a line end, the last one too. An empty entry becomes an empty line, so the lines
// after it keep their numbers.
std::string Join(const std::vector<std::string>& lines, const std::string& eol) {
  std::string s;
  for (const auto& l : lines) s += l + eol;
  return s;
}

const std::vector<std::string> kEnigmaDoor32 = {"2", "-1", "115200", "ENiGMA 0.0.14", "7", "Karl Meier",
                                                "Kalle", "30", "546", "1", "3"};
const std::vector<std::string> kDorinfo = {"Die Box", "Sysop", "Hans", "COM0", "0 BAUD,N,8,1", "0",
                                           "Karl", "Meier", "Kiel", "2", "30", "45", "-1"};

TEST(DropFileTest, Door32SysWithEitherLineEnd) {
  for (const char* eol : {"\r\n", "\n"}) {
    KitDropFile d = ParseKitDropFile(Join(kEnigmaDoor32, eol), Kind::kDoor32);
    EXPECT_EQ(d.kind, Kind::kDoor32);
    EXPECT_EQ(d.comm_type, 2);
    EXPECT_EQ(d.handle, -1);
    EXPECT_EQ(d.bbs_name, "ENiGMA 0.0.14");
    EXPECT_EQ(d.caller_name, "Kalle");
    EXPECT_EQ(d.minutes_left, 546);
    EXPECT_TRUE(d.ansi);
    EXPECT_FALSE(d.avatar);
    EXPECT_EQ(d.node, 3);
  }
}

TEST(DropFileTest, DorinfoWithEitherLineEnd) {
  for (const char* eol : {"\r\n", "\n"}) {
    KitDropFile d = ParseKitDropFile(Join(kDorinfo, eol), Kind::kDorinfo);
    EXPECT_EQ(d.bbs_name, "Die Box");
    EXPECT_EQ(d.caller_name, "Karl Meier");
    EXPECT_TRUE(d.ansi);
    EXPECT_FALSE(d.avatar);
    EXPECT_EQ(d.minutes_left, 45);
    EXPECT_EQ(d.comm_type, -1);
  }
}

TEST(DropFileTest, Door32Emulation) {
  // Emulation 3 is the case that separates the two flags: ANSI without AVATAR. Both "x" and an
  // empty line read as 0, which sets neither.
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      {"0", false, false}, {"1", true, false}, {"2", true, true}, {"3", true, false},
      {"4", true, true},   {"x", false, false}, {"", false, false}};
  for (const auto& [emulation, ansi, avatar] : cases) {
    auto lines = kEnigmaDoor32;
    lines[9] = emulation;
    KitDropFile d = ParseKitDropFile(Join(lines, "\n"), Kind::kDoor32);
    EXPECT_EQ(d.ansi, ansi) << emulation;
    EXPECT_EQ(d.avatar, avatar) << emulation;
  }
}

TEST(DropFileTest, MinutesAreClamped) {
  // Text that is no whole number reads as 0 and is then raised to 1, so "abc" and "12x" give 1
  // minute. Only the empty line gives the default of 60. The 14-digit value saturates first and is
  // then cut to 1440.
  const std::vector<std::pair<std::string, int>> cases = {
      {"546", 546}, {"32699", 1440}, {"99999999999999", 1440}, {"0", 1}, {"-5", 1},
      {"abc", 1},   {"  12  ", 12},  {"", 60},                 {"12x", 1}};
  for (const auto& [text, minutes] : cases) {
    auto door32 = kEnigmaDoor32;
    door32[8] = text;
    EXPECT_EQ(ParseKitDropFile(Join(door32, "\r\n"), Kind::kDoor32).minutes_left, minutes) << text;
    auto dorinfo = kDorinfo;
    dorinfo[11] = text;
    EXPECT_EQ(ParseKitDropFile(Join(dorinfo, "\r\n"), Kind::kDorinfo).minutes_left, minutes) << text;
  }
}

TEST(DropFileTest, WwivGivesItsTimeLeftInSeconds) {
  // As WWIV 5.9 writes it: LF line ends, its name in line 4, seconds in line 9.
  const std::tuple<std::string, std::string, int> cases[] = {
      {"WWIV 5.9.0", "540", 9}, {"WWIV 5.9.0", "60", 1},   {"WWIV 5.9.0", "119", 1}, {"WWIV 5.9.0", "59", 1},
      {"wwiv 5.7", "86400", 1440}, {"WWIV 5.9.0", "", 60}, {"Synchronet 3.22a", "540", 540}, {"Envy", "60", 60}};
  for (const auto& [software, time_left, minutes] : cases) {
    const std::vector<std::string> lines = {"2", "5", "38400", software, "1", "Karl Klammer", "KARL KLAMMER",
                                            "10", time_left, "1", "1"};
    EXPECT_EQ(ParseKitDropFile(Join(lines, "\n"), Kind::kDoor32).minutes_left, minutes) << software << " " << time_left;
  }
}

TEST(DropFileTest, ShortAndOddFiles) {
  // Only the first two lines, no final line end: the rest counts as missing.
  KitDropFile d = ParseKitDropFile("0\n 5", Kind::kDoor32);
  // A 0 that is written replaces the default of -1, so it stays distinct from a missing line.
  EXPECT_EQ(d.comm_type, 0);
  EXPECT_EQ(d.handle, 5);
  EXPECT_EQ(d.caller_name, "");
  EXPECT_EQ(d.minutes_left, 60);
  EXPECT_EQ(d.node, 0);
  EXPECT_FALSE(d.ansi);

  d = ParseKitDropFile("", Kind::kDoor32);
  EXPECT_EQ(d.comm_type, -1);
  EXPECT_EQ(d.handle, -1);

  // Handle empty: the real name; trailing blanks cut, inner ones kept.
  auto lines = kEnigmaDoor32;
  lines[5] = "Karl  Meier   ";
  lines[6] = "  ";
  lines[10] = "-2";
  d = ParseKitDropFile(Join(lines, "\r\n"), Kind::kDoor32);
  EXPECT_EQ(d.caller_name, "Karl  Meier");
  EXPECT_EQ(d.node, 0);

  // DORINFO with only a first name, and garbage graphics.
  auto dor = kDorinfo;
  // With one half of the name missing, the other stands alone, without the joining blank.
  dor[7] = "";
  dor[9] = "ANSI";
  d = ParseKitDropFile(Join(dor, "\n"), Kind::kDorinfo);
  EXPECT_EQ(d.caller_name, "Karl");
  EXPECT_FALSE(d.ansi);
}

// What every host writes has the shape; other files (a link to the wrong
// file, a password file) have not, and the first line that shows it is named.
TEST(DropFileTest, ShapeOfEachKind) {
  const std::string door32 = "2\r\n-1\r\n38400\r\nENiGMA\r\n7\r\nHans Meier\r\nHans\r\n100\r\n546\r\n1\r\n1\r\n";
  const std::string dorinfo = "Box\nSam\nSysop\nCOM0\n38400 BAUD,N,8,1\n0\nHans\nMeier\nBerlin\n2\n100\n60\n-1\n";
  const std::string shadow = "root:$6$x:19000:0:99999:7:::\ndaemon:*:19000:0:99999:7:::\n";
  struct Case {
    const char* what;
    std::string contents;
    Kind kind;
    int misfit;
  };
  const Case cases[] = {
      {"DOOR32.SYS", door32, Kind::kDoor32, 0},
      {"DOOR32.SYS of ten lines", door32.substr(0, door32.rfind("1\r\n")), Kind::kDoor32, 0},
      {"DORINFO, 13 lines", dorinfo, Kind::kDorinfo, 0},
      {"DORINFO, 12 lines", dorinfo.substr(0, dorinfo.rfind("-1\n")), Kind::kDorinfo, 0},
      {"a password file as DOOR32.SYS", shadow, Kind::kDoor32, 1},
      {"a password file as DORINFO", shadow, Kind::kDorinfo, 10},
      {"a DORINFO as DOOR32.SYS", dorinfo, Kind::kDoor32, 1},
      {"empty", "", Kind::kDoor32, 1},
      {"minutes no number", "2\n0\n\n\n\n\n\n\nviel\n1\n", Kind::kDoor32, 9},
      {"a NUL byte", std::string("Box\nSam\0\n", 9) + dorinfo.substr(8), Kind::kDorinfo, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(DropFileMisfit(c.contents, c.kind), c.misfit) << c.what;
}

TEST(DropFileTest, KindFromName) {
  EXPECT_EQ(DropFileKindFromName("/bbs/node1/DOOR32.SYS"), Kind::kDoor32);
  EXPECT_EQ(DropFileKindFromName("door32.sys"), Kind::kDoor32);
  EXPECT_EQ(DropFileKindFromName("C:\\BBS\\DORINFO1.DEF"), Kind::kDorinfo);
  EXPECT_EQ(DropFileKindFromName("node/dorinfoA.def"), Kind::kDorinfo);
  EXPECT_EQ(DropFileKindFromName("door.sys"), std::nullopt);
  // Only the part after the last separator counts, here "x".
  EXPECT_EQ(DropFileKindFromName("dorinfo1.def/x"), std::nullopt);
}

class FindDropFileTest : public ::testing::Test {
 protected:
  // The content fits neither kind; the search looks at names and file type and doesn't read the
  // file.
  void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x\n"; }
  // Must stay declared before dir_, which is initialized from it.
  doorkit::testing::TempDir temp_{"vemo-drop"};
  std::string dir_ = temp_.dir().string();
};

// Each new file ranks above those already there, so every step shows the better name winning while
// the lesser ones still exist.
TEST_F(FindDropFileTest, PrefersDoor32ThenNodeThenOne) {
  EXPECT_EQ(FindDropFile(dir_, 3), std::nullopt);
  Touch("DORINFO1.DEF");
  EXPECT_EQ(FindDropFile(dir_, 3), dir_ + "/DORINFO1.DEF");
  Touch("dorinfo3.def");
  EXPECT_EQ(FindDropFile(dir_, 3), dir_ + "/dorinfo3.def");
  // The trailing slash isn't doubled in the result. Node 2 has no file of its own, and node 3's is
  // passed over for DORINFO1.DEF.
  EXPECT_EQ(FindDropFile(dir_ + "/", 2), dir_ + "/DORINFO1.DEF");
  Touch("Door32.Sys");
  // The path comes back with the spelling on disk, not the lower-case name searched for.
  EXPECT_EQ(FindDropFile(dir_, 3), dir_ + "/Door32.Sys");
}

// Node 10 maps to 'a' + 0 and node 11 to 'a' + 1. The name with 0 is tried for node 10 alone,
// after the letter, so adding dorinfoa.def changes the answer.
TEST_F(FindDropFileTest, NodeTenAndUp) {
  Touch("DORINFO0.DEF");
  EXPECT_EQ(FindDropFile(dir_, 10), dir_ + "/DORINFO0.DEF");
  Touch("dorinfoa.def");
  EXPECT_EQ(FindDropFile(dir_, 10), dir_ + "/dorinfoa.def");
  Touch("DORINFOB.DEF");
  EXPECT_EQ(FindDropFile(dir_, 11), dir_ + "/DORINFOB.DEF");
}

TEST_F(FindDropFileTest, DirectoryIsNotAFile) {
  // The directory bears the name tried first, so the search must go on past a match that is no
  // regular file.
  std::filesystem::create_directory(dir_ + "/door32.sys");
  Touch("dorinfo1.def");
  EXPECT_EQ(FindDropFile(dir_, 1), dir_ + "/dorinfo1.def");
}

}  // namespace
}  // namespace doorkit
