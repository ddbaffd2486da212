// The bulletin maker: the bulletins against golden files, BULLPATH, the
// console's lines, and the built program's exit codes.
#include "utilities/bull/bull.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "doorkit/kit/console.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/fakes.h"
#include "games/test_support.h"
#include "utilities/league/packet.h"

namespace bull {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::FileBytes;

const std::string kTestData = std::string(VEMO_SOURCE_DIR) + "/utilities/bull/testdata/";

// A short Mr. X list: a 10-character name (14 dots), -700 in its four
// places, a 5-character score cut to 4, and six entries missing.
const std::string kMysList =
    "Otto Walfan\r\n1750\r\nEva Hai\r\n-700\r\nIna Bachma\r\n870\r\nUwe Ast\r\n12345\r\n";
// A full detectives' list: a name longer than 24, an escape in a name, an
// empty score line and a lone LF.
const std::string kDetList =
    "Kai Dorn\r\n1300\r\nLea Eck von und zu Hohenzollern\r\n1250\r\nJan \x1b[2JOtt\r\n1200\r\n"
    "Tim Lau\r\n1100\r\nMax M\x81ller\r\n1000\r\nPia Kern\r\n900\r\nBen Rost\r\n800\r\nAda Pohl\r\n\r\n"
    "Rolf Nau\n0\r\nUta Bock\r\n-50\r\n";


/// Compares with a golden file; VEMO_UPDATE_GOLDEN=1 writes it instead.
void ExpectGolden(const std::string& name, const std::string& bytes) {
  if (std::getenv("VEMO_UPDATE_GOLDEN")) std::ofstream(kTestData + name, std::ios::binary) << bytes;
  EXPECT_EQ(bytes, FileBytes(kTestData + name)) << name << " differs from its golden file";
}

class BulletinMaker : public games::testing::InTempDir {
 protected:
  void Install(const std::string& bullpath) {
    WriteFile("vemofang.cfg", "; Bulletins\r\nCOUNTDOWN = 3\r\n" +
                                  (bullpath.empty() ? "" : "BULLPATH = " + bullpath + "\r\n"));
    WriteFile("VEMOFANG.MYS", kMysList);
    WriteFile("VEMOFANG.DET", kDetList);
  }

  /// One run on a console that is no terminal; its plain lines go to `lines_`.
  int Run() {
    doorkit::Console console(false, [this](std::string_view s) { lines_ += s; }, clock_);
    return RunBulletinMaker(console);
  }

  doorkit::testing::FakeClock clock_;
  std::string lines_;
};

TEST_F(BulletinMaker, BulletinsMatchTheirGoldenFilesAndARunAgainGivesTheSameBytes) {
  Install("");
  ASSERT_EQ(Run(), 0);
  const std::string asc = FileBytes("VEMOBULL.ASC"), ans = FileBytes("VEMOBULL.ANS");
  ExpectGolden("VEMOBULL.ASC", asc);
  ExpectGolden("VEMOBULL.ANS", ans);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(FileBytes("VEMOBULL.ASC"), asc);
  EXPECT_EQ(FileBytes("VEMOBULL.ANS"), ans);
}

// What the golden files hold, checked without them: 22 CR LF lines, lines 2
// to 21 77 columns wide in both (escape sequences take no column), and the
// entries in their places.
TEST_F(BulletinMaker, BothBulletinsHaveTwentyTwoLinesOfTheTablesWidth) {
  const std::pair<std::size_t, std::string> kShown[] = {
      {9, "Otto Walfan............."},  {11, "Lea Eck von und zu Hohen"}, {12, "Ina Bachma.............."},
      {12, "Jan  [2JOtt............."}, {13, "Uwe Ast................."}, {13, "1234"},
      {14, std::string(24, '.')},       {19, "Uta Bock................"}, {19, "-50."}};
  Install("");
  ASSERT_EQ(Run(), 0);
  for (const char* name : {"VEMOBULL.ASC", "VEMOBULL.ANS"}) {
    SCOPED_TRACE(name);
    const std::string text = FileBytes(name);
    ASSERT_TRUE(text.ends_with("\r\n"));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], " ");
    for (std::size_t k = 1; k <= 20; ++k) {
      std::string visible;
      for (std::size_t i = 0; i < lines[k].size(); ++i) {
        if (lines[k][i] == '\x1b') {
          while (i < lines[k].size() && !std::isalpha(static_cast<unsigned char>(lines[k][i]))) ++i;
          if (lines[k].compare(i, 1, "C") == 0) visible += "  ";  // ESC[2C moves two columns
          continue;
        }
        visible += lines[k][i];
      }
      EXPECT_EQ(visible.size(), 77u) << "line " << k + 1;
      for (const auto& [line, shown] : kShown) {
        if (line == k + 1) {
          EXPECT_NE(visible.find(shown), std::string::npos) << visible;
        }
      }
    }
  }
}

TEST_F(BulletinMaker, BullpathWithOrWithoutItsSeparator) {
  for (const char* bullpath : {"bull/", "bull", "bull\\", "BULL", "./bull/"}) {
    SCOPED_TRACE(bullpath);
    fs::remove_all("bull");
    fs::create_directory("bull");
    Install(bullpath);
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(Exists("bull/VEMOBULL.ASC"));
    EXPECT_TRUE(Exists("bull/VEMOBULL.ANS"));
    EXPECT_FALSE(Exists("VEMOBULL.ASC"));
    EXPECT_FALSE(Exists("bullVEMOBULL.ASC"));
  }
  EXPECT_EQ(BulletinDirectory(""), "");
  EXPECT_EQ(BulletinDirectory("C:\\BBS\\BULL"), "C:/BBS/BULL/");
}

// Where the board is in a league, its bulletins stand beside the others;
// elsewhere VEMOBULL writes nothing more.
TEST_F(BulletinMaker, TheLeaguesBulletinsOnlyWhereALeagueIsConfigured) {
  fs::create_directory("bull");
  Install("bull/");
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(Exists("bull/VEMOLIGA.ASC"));
  WriteFile("vemoliga.cfg", "ROLE=BOARD\r\n");
  ASSERT_EQ(Run(), 0);
  EXPECT_NE(ReadFile("bull/VEMOLIGA.ASC").find("Die Liga ist noch nicht eingetroffen."), std::string::npos);

  league::LeagueView v;
  v.league = "ELBE";
  v.board = "B";
  v.seq = 1;
  v.boards = {{"A", "Vemo-Box", 1, 0, 0, 1}};
  v.players = {{"A", {"Hans Meier", {1, 850, 850, 850, 850}, {}}}};
  v.best_detectives = {{"A", {"Hans Meier", 120}}};
  WriteFile("VEMOLIGA.DAT", league::SerializeLeagueBody(v));
  ASSERT_EQ(Run(), 0);
  const std::string asc = ReadFile("bull/VEMOLIGA.ASC"), ans = ReadFile("bull/VEMOLIGA.ANS");
  EXPECT_NE(asc.find("\n  1. Hans Meier @ Vemo-Box          850"), std::string::npos) << asc;
  EXPECT_NE(asc.find(" Boxen: Vemo-Box (1)\r\n"), std::string::npos) << asc;
  EXPECT_EQ(asc.find('\x1b'), std::string::npos);
  EXPECT_NE(ans.find("\x1b[1;33m  1. Hans Meier @ Vemo-Box"), std::string::npos);
  for (const std::string* b : {&asc, &ans}) {
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = b->find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 27u);
  }
}

TEST_F(BulletinMaker, BullpathThatCannotTakeTheBulletinsEndsWithItsError) {
  struct Case {
    const char* bullpath;
    int code;
  } cases[] = {{"nowhere/", doorkit::kDosPathNotFound},
               {"afile", doorkit::kDosPathNotFound},
               {"bull/", doorkit::kDosAccessDenied}};  // VEMOBULL.ANS there is a directory
  WriteFile("afile", "x");
  fs::create_directories("bull/VEMOBULL.ANS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bullpath);
    Install(c.bullpath);
    try {
      Run();
      ADD_FAILURE() << "no error";
    } catch (const doorkit::RuntimeError& error) {
      EXPECT_EQ(error.exit_code(), c.code) << error.detail();
    }
  }
  EXPECT_EQ(fs::remove_all("bull"), 3u);  // the .ASC written before the .ANS failed, nothing else left
}

TEST_F(BulletinMaker, AReaderOfTheOldBulletinKeepsItWhole) {
  Install("");
  WriteFile("VEMOBULL.ANS", std::string(5000, 'o'));
  std::ifstream reader("VEMOBULL.ANS", std::ios::binary);  // the BBS showing it
  ASSERT_EQ(Run(), 0);
  const std::string old{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  EXPECT_EQ(old, std::string(5000, 'o'));
  EXPECT_EQ(FileBytes("VEMOBULL.ANS").substr(0, 3), " \r\n");
}

TEST_F(BulletinMaker, MissingListIsReportedAndShownAsDots) {
  Install("");
  fs::remove("VEMOFANG.DET");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(lines_,
            "Utility VEMOBULL zum Erstellen von Vemo Fang ANSI/ASCII Bulletin\n"
            "Datei VEMOFANG.DET nicht gefunden !!\n"
            "Bitte Verzeichnis überprüfen!\n"
            "Utility VEMOBULL beendet\n");
  const std::string asc = FileBytes("VEMOBULL.ASC");
  EXPECT_NE(asc.find("\xB3 \xB3 \xB3........................   .... \xB3\xB3"), std::string::npos);
  EXPECT_EQ(clock_.slept_ms(), 0);  // no terminal: no waits
}

TEST_F(BulletinMaker, OnATerminalTheScreenStandsAsTheSysopSeesIt) {
  Install("");
  std::string drawn;
  doorkit::Console console(true, [&drawn](std::string_view s) { drawn += s; }, clock_);
  ASSERT_EQ(RunBulletinMaker(console), 0);
  const doorkit::Screen& s = console.screen();
  EXPECT_EQ(s.Text(2, 2, 64), "Utility VEMOBULL zum Erstellen von Vemo Fang ANSI/ASCII Bulletin");
  EXPECT_EQ(s.At(2, 2).attr, 14);
  EXPECT_EQ(s.Text(20, 2, 24), "Utility VEMOBULL beendet");
  EXPECT_EQ(s.At(2, 20).attr, 10);
  EXPECT_EQ(clock_.slept_ms(), 500);
  EXPECT_NE(drawn.find("Utility VEMOBULL beendet"), std::string::npos);
}

// ---- the built program, as cron starts it ---------------------------------------

struct Outcome {
  int code;
  std::string out, err;
};

/// Runs a copy of the built program in the working directory (its log
/// goes beside it).
Outcome RunProgram() {
  if (!fs::exists("vemobull")) fs::copy_file(std::string(VEMO_BINARY_DIR) + "/door/vemobull", "vemobull");
  const int status = std::system("./vemobull >out.txt 2>err.txt </dev/null");
  Outcome o{WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes("out.txt"), FileBytes("err.txt")};
  fs::remove("out.txt");
  fs::remove("err.txt");
  return o;
}

TEST_F(BulletinMaker, ProgramEndsUnattendedWithItsExitCode) {
  Install("bull");
  fs::create_directory("bull");
  Outcome ok = RunProgram();
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out,
            "Utility VEMOBULL zum Erstellen von Vemo Fang ANSI/ASCII Bulletin\nUtility VEMOBULL beendet\n");
  EXPECT_EQ(ok.err, "");
  EXPECT_TRUE(Exists("bull/VEMOBULL.ANS"));

  Install("nowhere");
  Outcome no_dir = RunProgram();
  EXPECT_EQ(no_dir.code, 3);
  EXPECT_EQ(no_dir.err, "VEMOBULL: BULLPATH nowhere names no directory (Runtime error 3)\n");
  // The log beside the program says the same, in the program's words.
  const std::string log = FileBytes("DOORKIT.LOG");
  EXPECT_NE(log.find(" VEMOBULL: BULLPATH nowhere names no directory (Runtime error 3)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("door"), std::string::npos) << log;

  fs::remove("vemofang.cfg");
  Outcome no_config = RunProgram();
  EXPECT_EQ(no_config.code, 2);
  EXPECT_EQ(no_config.err, "VEMOBULL: vemofang.cfg cannot be opened: No such file or directory (Runtime error 2)\n");
  EXPECT_EQ(no_config.out, "");

  WriteFile("vemofang.cfg", "BULLPATH bull\r\n");
  Outcome syntax = RunProgram();
  EXPECT_EQ(syntax.code, 0);
  EXPECT_EQ(syntax.err,
            "■ Error reading CTL file vemofang.cfg\n■ Missing '=' in line 1\n■ Please correct and run again!\n");
}

}  // namespace
}  // namespace bull
