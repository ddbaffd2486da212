// Start-up and the main menu, in-process on a scripted line.
#include "frontend/door_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "doorkit/cp437.h"
#include "doorkit/errors.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/screen_assert.h"
#include "frontend/display_codes.h"
#include "frontend/main_menu.h"

namespace frontend {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::DoorHarness;
using doorkit::testing::ScreenReads;

TEST(StartUp, TitleColumnRoundsHalvesAwayFromZero) {
  const std::pair<int, int> cases[] = {{0, 40}, {1, 39}, {5, 37}, {6, 37}, {7, 36}, {80, 0}};
  for (auto [length, column] : cases) EXPECT_EQ(TitleColumn(length), column) << length;
}

TEST(StartUp, CallerNameFromTheDropFile) {
  struct Case {
    std::string contents;
    std::string caller;
    std::string bbs;
  };
  const std::string twelve = "Box\r\nS\r\nL\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nHans\r\nMeier\r\nKoeln\r\n1\r\n10\r\n55\r\n";
  const Case cases[] = {
      {twelve, "Hans Meier", "Box"},
      {twelve + "-1\r\nmore\r\n", "Hans Meier", "Box"},               // lines after the twelfth are not read
      {"Box\nS\nL\nCOM1\n2400\n0\nHans\nMeier\n", "Hans Meier", "Box"},  // LF only
      {"Box\r\nS\r\nL\r\n", " ", "Box"},                               // fewer than seven lines
      {"B\n\n\n\n\n\nMaximilian-Alexander\nvon Hohenzollern\n", "Maximilian-Alexander von", "B"},
      {"B\r\n\r\n\r\n\r\n\r\n\r\nDark Knight\r\nDark Knight\r\n", "Dark Knight", "B"},  // alias as both names
  };
  for (const auto& c : cases) {
    DropFileValues v = ParseDoorDropFile(c.contents);
    EXPECT_EQ(MakeCallerName(v.first_name, v.last_name), c.caller);
    EXPECT_EQ(v.bbs_name, c.bbs);
  }
  EXPECT_EQ(ParseDoorDropFile(twelve).minutes_left, 55);
}

// A program directory with a configuration for node 1 and a drop file.
class DoorInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vemo-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    Write("vemofang.cf1", "BOXNAME=Konfig-Box\r\nDROPFILE=dorinfo1.def\r\nBBSPATH=" + dir_.string() + "/\r\nMAXGAMES=12\r\n");
    Write("DORINFO1.DEF", "Mailbox Nord\r\nS\r\nL\r\nCOM1\r\n2400\r\n0\r\nErika\r\nMustermann\r\nX\r\n1\r\n");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  doorkit::CallInfo Info() {
    doorkit::CallInfo info = DoorHarness::DefaultInfo();
    info.program_dir = dir_.string() + "/";
    return info;
  }
  std::filesystem::path dir_, old_;
};

TEST_F(DoorInProcess, DropFileReplacesTheBbsNameAndNamesTheCaller) {
  DoorHarness h(Info());
  Call call;
  ReadCallValues(h.door(), call);
  EXPECT_EQ(call.config.boxname, "Mailbox Nord");
  EXPECT_EQ(call.caller_name, "Erika Mustermann");
  EXPECT_EQ(call.max_games, 12);
}

TEST_F(DoorInProcess, MissingDropFileIsReportedAndStartUpGoesOn) {
  std::filesystem::remove(dir_ / "DORINFO1.DEF");
  DoorHarness h(Info());
  Call call;
  ReadCallValues(h.door(), call);
  EXPECT_TRUE(ScreenReads(h.screen(), 1, 1, "Datei :dorinfo1.def nicht gefunden !! "));
  EXPECT_TRUE(ScreenReads(h.screen(), 2, 1, "Bitte Verzeichnis überprüfen! "_cp));
  EXPECT_EQ(call.caller_name, " ");
  EXPECT_EQ(call.config.boxname, "Konfig-Box");
}

TEST_F(DoorInProcess, WithoutDropFileSettingTheKitsDropFileOrTheDorinfoBesideIt) {
  Write("vemofang.cf1", "BOXNAME=Konfig-Box\r\nBBSPATH=" + dir_.string() + "/\r\n");
  Write("DOOR32.SYS", "2\r\n5\r\n38400\r\nBBS\r\n1\r\nErika M\r\nErika\r\n10\r\n60\r\n1\r\n1\r\n");
  struct Case {
    const char* kit_drop_file;  // the kit's -D
    bool dorinfo_present;
    const char* caller;
  };
  const Case cases[] = {
      {"DORINFO1.DEF", true, "Erika Mustermann"},
      {"DOOR32.SYS", true, "Erika Mustermann"},  // Synchronet's socket doors: -D names DOOR32.SYS
      {"DOOR32.SYS", false, " "},                 // BBSPATH alone is a directory: not found
  };
  for (const auto& c : cases) {
    if (!c.dorinfo_present) std::filesystem::remove(dir_ / "DORINFO1.DEF");
    doorkit::CallInfo info = Info();
    info.drop_file = (dir_ / c.kit_drop_file).string();
    info.drop_file_is_dorinfo = std::string(c.kit_drop_file) == "DORINFO1.DEF";
    DoorHarness h(info);
    Call call;
    ReadCallValues(h.door(), call);
    EXPECT_EQ(call.caller_name, c.caller) << c.kit_drop_file;
    EXPECT_EQ(static_cast<bool>(ScreenReads(h.screen(), 1, 1, "Datei : nicht gefunden !!")), !c.dorinfo_present);
  }
}

TEST_F(DoorInProcess, GraphicsChoices) {
  struct Case {
    char key;
    std::string extension;
    bool animation;
    std::string line18;
  };
  const Case cases[] = {
      {'1', ".ANS", false, "ANSI - Grafik ohne Animation gewählt "},
      {'2', ".ANS", true, "ANSI - Grafik mit Animation gewählt "},
      {'3', ".AVT", false, "AVT - Grafik ohne Animation gewählt "},
      {'4', ".AVT", true, "AVT - Grafik mit Animation gewählt "},
  };
  for (const auto& c : cases) {
    DoorHarness h(Info());
    h.door().ClearScreen();
    h.Type("x9");  // not offered: dropped
    h.Type(std::string(1, c.key));
    ChooseGraphics(h.door());
    EXPECT_EQ(h.door().ScreenExtension(), c.extension);
    EXPECT_EQ(h.door().Animation(), c.animation);
    const std::string expected = doorkit::Utf8ToCp437(c.line18);
    EXPECT_EQ(h.screen().Text(18, 2, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(h.screen().At(2, 18).attr, 14);
    EXPECT_EQ(h.screen().At(2, 4).attr, 15);
    EXPECT_EQ(h.clock().slept_ms(), 2000);
    if (c.key >= '3') {
      EXPECT_EQ(h.screen().Text(19, 2, 12), "Gute Wahl - ");
    }
  }
}

TEST_F(DoorInProcess, AsciiChoiceEndsTheCallAfterTwoSeconds) {
  DoorHarness h(Info());
  h.Type("0");
  try {
    ChooseGraphics(h.door());
    FAIL();
  } catch (const doorkit::EndProgram& end) {
    EXPECT_EQ(end.exit_code(), 0);
  }
  EXPECT_EQ(h.clock().slept_ms(), 2000);
  EXPECT_TRUE(ScreenReads(h.screen(), 18, 2, "ASCII wird (noch) nicht unterstuetzt "));
}

TEST_F(DoorInProcess, WholeCallToGoodbye) {
  DoorHarness h(Info());
  h.Type("1");   // graphics
  h.Type(" ");   // title
  h.Type("xyZ"); // no menu keys
  h.Type("Q");
  RunDoor(h.door());
  EXPECT_TRUE(ScreenReads(h.screen(), 1, 1, "...bis zum naechsten Mal ! "));
  EXPECT_TRUE(ScreenReads(h.screen(), 2, 1, "Zurück in die Mailbox Nord "_cp));
}

TEST_F(DoorInProcess, HelpSequenceShowsItsExampleLineAndWaitsForEachPage) {
  DoorHarness h(Info());
  DisplayCodes codes;
  h.door().SetTextFilter(&codes);
  for (int i = 0; i < 6; ++i) h.Type(" ");
  HelpSequence(h.door());
  EXPECT_EQ(h.clock().slept_ms(), 3000);
  h.door().SetTextFilter(nullptr);
}

}  // namespace
}  // namespace frontend
