/*
 * Checks the configuration reader at three levels: pairs drawn one at a time from a
 * ConfigLineReader, whole texts parsed into a Config or three error lines, and files opened by
 * path in a temporary directory. The first two levels work on bytes in memory, so line ends,
 * control characters and CP437 letters reach the reader exactly as the literals spell them.
 * Expected messages pass through _cp, because the reader produces them in CP437 while the source
 * holds the sign ■ in another encoding.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/work_dir.h"

namespace config {
namespace {

using doorkit::operator""_cp;

struct PairCase {
  const char* name;
  std::string contents;
  std::vector<std::pair<std::string, std::string>> pairs;  // key, value in order
};

// Calls the reader until it returns true and collects the pair of each call that returned false.
std::vector<std::pair<std::string, std::string>> AllPairs(const std::string& contents) {
  ConfigLineReader reader;
  reader.contents = contents;
  reader.file_name = "test.cf1";
  std::vector<std::pair<std::string, std::string>> out;
  int line = 0;
  std::string key, value;
  ConfigError error;
  while (!ReadConfigLine(reader, line, key, value, &error)) out.emplace_back(key, value);
  // A syntax error ends the loop just as the end of the file does, so without this check a broken
  // text would pass for a shorter list. The message is evaluated only when the check fails, and
  // then the error lines exist.
  EXPECT_TRUE(error.lines.empty()) << error.lines[1];
  return out;
}

TEST(ReadConfigLine, LineSyntax) {
  // The case with blanks 0 and 255 gives its length, 7, because a plain literal would end at the
  // zero byte. Its \xff stands in a literal of its own, as the A after it would otherwise count as
  // a further hex digit. In CP437 0x81 is ü and 0x9A is Ü.
  const PairCase cases[] = {
      {"lower-case key, blanks, comment", "maxgames = 10   ; höchstens zehn\r\n", {{"MAXGAMES", "10"}}},
      {"leading blanks and tabs", "   \tMAXINIT\t=\t  10  \r\n", {{"MAXINIT", "10"}}},
      {"value keeps case and further '='", "BoxName=Die a=b Box\r\n", {{"BOXNAME", "Die a=b Box"}}},
      {"blanks 0 and 255 trimmed", std::string("\xff" "A=1\0\r\n", 7), {{"A", "1"}}},
      {"umlaut key upper-cased", "k\x81hl=x\r\n", {{"K\x9aHL", "x"}}},
      {"comments and blank lines only", "; nur Kommentar\r\n\r\n   \r\n;\r\n", {}},
      {"empty file", "", {}},
      {"LF line ends, no final line end", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
      {"lone CR ends a line", "A=1\rB=2\r", {{"A", "1"}, {"B", "2"}}},
      {"DOS end-of-file mark", "A=1\r\n\x1a", {{"A", "1"}}},
      {"text after ^Z is not read", "A=1\r\n\x1agarbage\r\n", {{"A", "1"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllPairs(c.contents), c.pairs) << c.name;
}

TEST(ReadConfigLine, LongLineIsCutAndItsRestSkipped) {
  std::string value(300, 'x');
  std::string contents = "BOXNAME=" + value + "\r\nMAXGAMES=7\r\n";
  auto pairs = AllPairs(contents);
  ASSERT_EQ(pairs.size(), 2u);
  // The limit covers the whole line, not the value: BOXNAME= takes 8 of the 255 characters, so 247
  // of the 300 x are kept and 53 are dropped.
  EXPECT_EQ(pairs[0].second, std::string(255 - 8, 'x'));
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"MAXGAMES", "7"}));
}

TEST(ReadConfigLine, LineNumbersCountEveryLineAndDoneComesAfterLastPair) {
  ConfigLineReader reader;
  reader.contents = "; kopf\r\n\r\nA=1\r\nB=2\r\n; ende\r\n";
  int line = 0;
  std::string key, value;
  ConfigError error;
  EXPECT_FALSE(ReadConfigLine(reader, line, key, value, &error));
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(ReadConfigLine(reader, line, key, value, &error));
  EXPECT_EQ(line, 4);
  EXPECT_EQ(key, "B");
  EXPECT_TRUE(ReadConfigLine(reader, line, key, value, &error));
  EXPECT_EQ(line, 5);
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(value.empty());
  EXPECT_TRUE(error.lines.empty());
}

TEST(ReadConfigLine, SyntaxErrorWithoutErrorOutThrows) {
  ConfigLineReader reader;
  reader.contents = "KEIN GLEICH\r\n";
  reader.file_name = "x.cf1";
  int line = 0;
  std::string key, value;
  // A normal return reaches FAIL, and an exception of another type is not caught here, so either
  // one fails the test.
  try {
    ReadConfigLine(reader, line, key, value, nullptr);
    FAIL() << "no exception";
  } catch (const ConfigSyntaxError& e) {
    EXPECT_EQ(e.error().lines.at(1), "■ Missing '=' in line 1"_cp);
  }
}

TEST(ParseConfig, SyntaxErrorsGiveTheThreeLines) {
  struct Case {
    const char* name;
    std::string contents;
    std::string middle;
  };
  // Comments are cut off before the '=' is looked for: A;=1 shrinks to A and lacks its '=', and
  // the blanks left before "; leer" count as no value. The message names the key in upper case
  // although the file has it in lower case.
  const Case cases[] = {
      {"empty MAXGAMES value on line 4",
       "BOXNAME=Box\r\n; c\r\n\r\nmaxgames =   ; leer\r\nMAXINIT=3\r\n",
       std::string("■ Missing value for 'MAXGAMES' in line 4"_cp)},
      {"'=' first on line 2", "BOXNAME=Box\r\n=5\r\n",
       std::string("■ Missing identifier before '=' in line 2"_cp)},
      {"blank key on line 2", "BOXNAME=Box\r\n   = 5\r\n",
       std::string("■ Missing identifier before '=' in line 2"_cp)},
      {"no '=' on line 1", "BOXNAME Box\r\n", std::string("■ Missing '=' in line 1"_cp)},
      {"'=' only after the comment", "A;=1\r\n", std::string("■ Missing '=' in line 1"_cp)},
      {"last line without line end and without '='", "A=1\r\nxyz", std::string("■ Missing '=' in line 2"_cp)},
  };
  for (const auto& c : cases) {
    // ParseConfig opens nothing; the name only ends up in the first error line, so a DOS path
    // works here.
    ConfigResult r = ParseConfig(c.contents, "C:\\VEMO\\vemofang.cf1");
    EXPECT_EQ(r.status, ConfigStatus::kSyntaxError) << c.name;
    EXPECT_EQ(r.error_lines,
              (std::vector<std::string>{std::string("■ Error reading CTL file C:\\VEMO\\vemofang.cf1"_cp),
                                        c.middle,
                                        std::string("■ Please correct and run again!"_cp)}))
        << c.name;
  }
}

TEST(ParseConfig, LineCounterIsSixteenBits) {
  std::string contents;
  for (int i = 0; i < 65536; ++i) contents += "\r\n";
  contents += "kaputt\r\n";
  ConfigResult r = ParseConfig(contents, "f");
  ASSERT_EQ(r.error_lines.size(), 3u);
  EXPECT_EQ(r.error_lines[1], "■ Missing '=' in line 1"_cp);
}

TEST(ParseConfig, FillsTheTable) {
  ConfigResult r = ParseConfig(
      "BOXNAME = Die Box\r\n"
      "SYSOPFIRST=Hans\r\n"
      "SYSOPLAST=Meier\r\n"
      "DROPFILE=DORINFO1.DEF.XYZW\r\n"  // 16 characters
      "BBSPATH=C:\\RA\\NODE1\\\r\n"
      "MAXGAMS=99\r\n"                  // misspelt: passed over
      "MAXGAMES=10\r\n"
      "MAXGAMESPLAYER=3\r\n"
      "MAXINIT=2\r\n"
      "COUNTDOWN=5\r\n"
      "BULLPATH=C:\\RA\\TXT\\\r\n"
      "countdown=7\r\n",                // twice: the last one counts
      "vemofang.cf1");
  // The unknown key MAXGAMS must not turn the result into an error; Store matches it with no field
  // and drops it.
  ASSERT_EQ(r.status, ConfigStatus::kOk);
  const Config& c = r.config;
  EXPECT_EQ(c.boxname, "Die Box");
  EXPECT_EQ(c.sysopfirst, "Hans");
  EXPECT_EQ(c.sysoplast, "Meier");
  EXPECT_EQ(c.dropfile, "DORINFO1.DEF");
  EXPECT_EQ(c.bbspath, "C:\\RA\\NODE1\\");
  EXPECT_EQ(c.maxgames, "10");
  EXPECT_EQ(c.maxgamesplayer, "3");
  EXPECT_EQ(c.maxinit, "2");
  // Both spellings of the key become COUNTDOWN, and the later pair overwrites the 5.
  EXPECT_EQ(c.countdown, "7");
  EXPECT_EQ(c.bullpath, "C:\\RA\\TXT\\");
  EXPECT_EQ(c.DropFilePath(), "C:\\RA\\NODE1\\DORINFO1.DEF");
}

TEST(ParseConfig, BbsPathWithoutBackslashRunsIntoTheFileName) {
  ConfigResult r = ParseConfig("BBSPATH=C:\\RA\r\nDROPFILE=DORINFO1.DEF\r\n", "f");
  EXPECT_EQ(r.config.DropFilePath(), "C:\\RADORINFO1.DEF");
}

TEST(ParseConfig, CommentsOnlyLeaveEverythingEmpty) {
  ConfigResult r = ParseConfig("; VEMOFANG\r\n\r\n  ; nichts\r\n", "f");
  EXPECT_EQ(r.status, ConfigStatus::kOk);
  EXPECT_TRUE(r.config.boxname.empty());
  EXPECT_TRUE(r.config.maxgames.empty());
  // A setting that is absent converts to 0, and the status stays kOk, so neither tells a caller
  // that the key was missing.
  EXPECT_EQ(NumberFromText(r.config.maxgames), 0);
}

TEST(ConfigPaths, NamesPerNodeAndForTheBulletinMaker) {
  EXPECT_EQ(DoorConfigPath("/bbs/vemo/", 3), "/bbs/vemo/vemofang.cf3");
  EXPECT_EQ(DoorConfigPath("/bbs/vemo/", 9), "/bbs/vemo/vemofang.cf9");
  EXPECT_EQ(DoorConfigPath("/bbs/vemo/", 12), "/bbs/vemo/vemofang.cf12");
  EXPECT_EQ(BullConfigPath(), "vemofang.cfg");
}

class ReadConfigFile : public ::testing::Test {
 protected:
  // Binary mode keeps CR LF as given. The stream is a temporary that closes at the end of its
  // statement, so the contents are in the file before the path is returned.
  std::string Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
    return (dir_ / name).string();
  }
  // Must stay ahead of dir_: members are initialised in the order of declaration, and dir_ is
  // bound to what temp_ returns.
  doorkit::testing::TempDir temp_{"vemo-config"};
  const std::filesystem::path& dir_ = temp_.dir();
};

TEST_F(ReadConfigFile, NameMatchedWithoutRegardToCase) {
  Write("VEMOFANG.CF3", "MAXGAMES=12\r\n");
  ConfigResult r = ReadConfig(DoorConfigPath(dir_.string() + "/", 3));
  ASSERT_EQ(r.status, ConfigStatus::kOk);
  EXPECT_EQ(r.config.maxgames, "12");
}

TEST_F(ReadConfigFile, MissingFileIsDosErrorTwo) {
  ConfigResult r = ReadConfig((dir_ / "vemofang.cf1").string());
  EXPECT_EQ(r.status, ConfigStatus::kOpenFailed);
  EXPECT_EQ(r.dos_code, doorkit::kDosFileNotFound);
}

TEST_F(ReadConfigFile, SyntaxErrorNamesTheFileAsGiven) {
  std::string path = Write("vemofang.cf1", "MAXGAMES\r\n");
  ConfigResult r = ReadConfig(path);
  ASSERT_EQ(r.status, ConfigStatus::kSyntaxError);
  // ReadConfig passes on its own argument, not the name that FindPath matched.
  EXPECT_EQ(r.error_lines[0], std::string("■ Error reading CTL file "_cp) + path);
}

TEST_F(ReadConfigFile, DirectoryIsAnOpenFailure) {
  std::filesystem::create_directories(dir_ / "vemofang.cfg");
  ConfigResult r = ReadConfig((dir_ / "vemofang.cfg").string());
  EXPECT_EQ(r.status, ConfigStatus::kOpenFailed);
  // Which DOS code a directory gives is left open; it only has to differ from 0, the value of a
  // result without an error.
  EXPECT_NE(r.dos_code, 0);
}

// A FIFO, a device or a file far larger than any configuration under the
// name: an open failure at once (a read error for DOS), never a wait on the
// FIFO or a read of the whole device. Each read runs in a child whose
// alarm, a safety net only, ends one that hangs.
TEST_F(ReadConfigFile, WhatIsNoConfigurationIsRefusedAtOnce) {
  const std::filesystem::path fifo = dir_ / "vemofang.cf1", zero = dir_ / "vemofang.cf2", big = dir_ / "vemofang.cfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", zero);
  Write("vemofang.cfg", "");
  // Extends the empty file to 1 GiB without writing any data.
  ASSERT_EQ(::truncate(big.c_str(), 1 << 30), 0);
  // ENODEV gets its DOS code from DosErrorFromErrno, EFBIG from the special case in OpenFailed;
  // both must come out as the disk read error.
  for (const auto& [path, err] : {std::pair{fifo, ENODEV}, std::pair{zero, ENODEV}, std::pair{big, EFBIG}}) {
    SCOPED_TRACE(path.string());
    // The child reports through its exit status, since a failed expectation there would not reach
    // the parent. It leaves by _exit, so the fixture is not torn down, nor the remaining tests
    // run, a second time in the copy.
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(10);
      const ConfigResult r = ReadConfig(path.string());
      ::_exit(r.status == ConfigStatus::kOpenFailed && r.os_errno == err && r.dos_code == doorkit::kDosDiskReadError
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by the alarm dies of a signal, so WIFEXITED is false and a hang counts as a
    // failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

}  // namespace
}  // namespace config
