// The built door started as a BBS starts it, over a pty and over a telnet
// socket, played from the caller's side.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/caller.h"
#include "games/gamerecord.h"

namespace frontend {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;

// Row `row` from `column` reads `text` on the caller's screen.
::testing::AssertionResult Reads(Caller& c, int row, int column, std::string_view text) {
  std::string shown = c.screen().Text(row, column, static_cast<int>(text.size()));
  if (shown == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " from column " << column << " reads \""
                                       << shown << "\"\n" << c.screen().Dump();
}

class DoorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    WriteConfig("DORINFO1.DEF");
    install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1));
  }

  // An empty `dropfile` leaves the key out (an empty value is a syntax error).
  void WriteConfig(const std::string& dropfile) {
    install_->WriteFile("vemofang.cf1", "; Testkonfiguration\r\nBOXNAME = Wird ersetzt\r\n" +
                                            (dropfile.empty() ? "" : "DROPFILE=" + dropfile + "\r\n") + "BBSPATH=" +
                                            install_->dir() +
                                            "/\r\nMAXGAMES=10\r\nMAXGAMESPLAYER=5\r\nMAXINIT=3\r\nCOUNTDOWN=3\r\n");
  }

  std::unique_ptr<Caller> StartPty(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Caller::Start({.program = install_->program_path(), .args = args, .cwd = install_->dir()});
  }

  // Graphics choice, title, menu, Q: the common walk of a call.
  void WalkToGoodbye(Caller& c, char choice) {
    ASSERT_TRUE(c.WaitFor("Welche Grafikdarstellung wollen sie ?", 2, 2)) << c.screen().Dump();
    EXPECT_TRUE(Reads(c, 12, 2, "[4] AVATAR - Grafik mit Animation *** the best ***"));
    EXPECT_EQ(c.screen().At(2, 6).attr, 12);
    c.Type(std::string(1, choice));
    if (choice == '3' || choice == '4') c.screen().SetAvatar(true);
    ASSERT_TRUE(c.WaitFor("Version 1.2", 18, 35)) << c.screen().Dump();
    EXPECT_EQ(c.screen().At(35, 18).attr & 0x0F, 10);
    // The BBS name from the drop file, centred on row 20 (7 characters: column 36).
    EXPECT_EQ(c.screen().Text(20, 36, 7), "Testbox");
    EXPECT_EQ(c.screen().At(36, 20).attr & 0x0F, 13);
    c.Type("x");  // any key leaves the title
    c.Type("z");  // not a menu key: nothing happens
    c.Type("q");
    ASSERT_TRUE(c.WaitFor("...bis zum naechsten Mal !", 1, 1)) << c.screen().Dump();
    ASSERT_TRUE(c.WaitFor("Zurück in die Testbox"_cp, 2, 1)) << c.screen().Dump();
  }

  std::unique_ptr<DoorInstallation> install_;
};

TEST_F(DoorEndToEnd, PtyCallWalksFromGraphicsChoiceToGoodbye) {
  auto c = StartPty();
  WalkToGoodbye(*c, '1');
  EXPECT_EQ(c->WaitExit(), 0);
}

TEST_F(DoorEndToEnd, TelnetSocketCallWithAvatarDisplay) {
  install_->WriteFile("DOOR32.SYS", "");
  auto c = Caller::Start({.program = install_->program_path(),
                          .args = {"-N", "1", "-D", "DOOR32.SYS", "--no-pause"},
                          .cwd = install_->dir(),
                          .mode = Caller::Mode::kTelnetSocket,
                          .socket_file = install_->dir() + "/DOOR32.SYS",
                          .socket_file_template = DoorInstallation::Door32(2, "{socket}", "Hans", 2, 60, 1)});
  WalkToGoodbye(*c, '3');
  EXPECT_EQ(c->WaitExit(), 0);
  const std::string will_echo = "\xff\xfb\x01", will_sga = "\xff\xfb\x03";
  EXPECT_NE(c->telnet_commands().find(will_echo), std::string::npos);
  EXPECT_NE(c->telnet_commands().find(will_sga), std::string::npos);
}

// Started as each host starts a native door: its arguments (docs/hosts.md
// command lines with the host's placeholders filled in), its drop files and
// their layout, its line (pty, an inherited telnet socket, a connection to
// the host's port). Each call reaches the menu as the right player, or ends
// with its message and a log line.
TEST_F(DoorEndToEnd, EveryHostsWayOfStartingTheDoor) {
  auto lf_only = [](std::string s) {
    std::erase(s, '\r');
    return s;
  };
  struct Host {
    const char* name;
    Caller::Mode mode;
    std::vector<std::string> args;
    std::string dorinfo;  // DORINFO1.DEF in node1/; empty: none
    std::string door32;   // door32.sys in node1/ ("{socket}" for the handle); empty: none
    int node;             // the configuration read: vemofang.cf<node>
    std::string player;   // empty: the call ends without a player
    std::string message;  // then this is row 1
  };
  const std::string node1 = install_->dir() + "/node1/";
  const Host hosts[] = {
      {"Synchronet, standard I/O, DOOR32 drop file", Caller::Mode::kPty,
       {"-N", "12", "-D", node1 + "door32.sys"}, "",
       lf_only(DoorInstallation::Door32(2, "0", "Hans Meier", 1, 60, 12)), 12, "Hans Meier", ""},
      {"Synchronet, socket I/O", Caller::Mode::kTelnetSocket, {"-N", "3", "-D", node1 + "door32.sys", "-S", "{socket}"},
       "", lf_only(DoorInstallation::Door32(2, "{socket}", "Hans Meier", 1, 60, 3)), 3, "Hans Meier", ""},
      {"Mystic", Caller::Mode::kPty, {"-N", "1", "-D", node1 + "DOOR32.SYS"},
       lf_only(DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1)),
       lf_only(DoorInstallation::Door32(2, "0", "Hans Meier", 1, 546, 1)), 1, "Hans Meier", ""},
      {"ENiGMA, stdio, dropFileType DORINFO", Caller::Mode::kPty, {"-N", "1", "-D", node1 + "DORINFO1.DEF"},
       DoorInstallation::Dorinfo("Testbox", "Hansi", "Hansi", 2), "", 1, "Hansi", ""},
      {"ENiGMA, socket I/O", Caller::Mode::kConnect, {"-N", "2", "-D", node1 + "door32.sys", "-P", "{port}"}, "",
       DoorInstallation::Door32(2, "-1", "Hans Meier", 1, 546, 2), 2, "Hans Meier", ""},
      {"a host that appends <node> <socket>", Caller::Mode::kTelnetSocket,
       {"-D", node1 + "door32.sys", "4", "{socket}"}, "",
       DoorInstallation::Door32(2, "{socket}", "Hans Meier", 1, 60, 4), 4, "Hans Meier", ""},
      // Synchronet leaves old drop files in the node directory: a DORINFO
      // door's caller stays there, in upper case, beside the DOOR32.SYS of
      // every later call.
      {"Synchronet, standard I/O, a stale DORINFO1.DEF beside", Caller::Mode::kPty,
       {"-N", "1", "-D", node1 + "DOOR32.SYS"}, lf_only(DoorInstallation::Dorinfo("Testbox", "OTTO", "MEIER", 1)),
       lf_only(DoorInstallation::Door32(2, "0", "Rita Hahn", 1, 60, 1)), 1, "Rita Hahn", ""},
      {"Synchronet, socket I/O, a stale DORINFO1.DEF beside", Caller::Mode::kTelnetSocket,
       {"-N", "1", "-D", node1 + "DOOR32.SYS", "-S", "{socket}"},
       lf_only(DoorInstallation::Dorinfo("Testbox", "PAUL", "KRAUS", 1)),
       lf_only(DoorInstallation::Door32(2, "{socket}", "Rita Hahn", 1, 60, 1)), 1, "Rita Hahn", ""},
      {"ENiGMA without dropFileType: the placeholder left as it is", Caller::Mode::kPty,
       {"-N", "1", "-D", "{dropFilePath}"}, "", "", 1, "", "Datei :{dropFilePath} nicht gefunden !!"},
      {"a DOOR32.SYS that names nobody", Caller::Mode::kPty, {"-N", "1", "-D", node1 + "door32.sys"}, "",
       DoorInstallation::Door32(2, "0", "", 1, 60, 1), 1, "", "Datei :door32.sys nennt keinen Anrufer !!"},
  };
  std::filesystem::create_directories(node1);
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.name);
    for (const char* gone : {"PLAYERS.DAT", "DOORKIT.LOG", "vemofang.cf1", "node1/DORINFO1.DEF", "node1/door32.sys",
                             "node1/DOOR32.SYS"})
      std::filesystem::remove(install_->dir() + "/" + gone);
    install_->WriteFile("vemofang.cf" + std::to_string(host.node),
                        "BOXNAME=Knoten " + std::to_string(host.node) + "\r\nMAXGAMES=10\r\nMAXGAMESPLAYER=5\r\n");
    if (!host.dorinfo.empty()) install_->WriteFile("node1/DORINFO1.DEF", host.dorinfo);
    std::string door32_name = "door32.sys";
    for (const auto& a : host.args)
      if (a.ends_with("DOOR32.SYS")) door32_name = "DOOR32.SYS";
    if (!host.door32.empty() && host.mode != Caller::Mode::kTelnetSocket)
      install_->WriteFile("node1/" + door32_name, host.door32);
    std::vector<std::string> args = host.args;
    args.push_back("--no-pause");
    auto c = Caller::Start({.program = install_->program_path(),
                            .args = args,
                            .cwd = install_->dir(),
                            .mode = host.mode,
                            .socket_file = host.mode == Caller::Mode::kTelnetSocket ? node1 + door32_name : "",
                            .socket_file_template = host.door32});
    if (host.player.empty()) {
      ASSERT_TRUE(c->WaitFor(host.message, 1, 1)) << c->screen().Dump();
      EXPECT_EQ(c->WaitExit(), 0);
      EXPECT_FALSE(std::filesystem::exists(install_->dir() + "/PLAYERS.DAT"));
      EXPECT_NE(install_->ReadFile("DOORKIT.LOG").find("No caller's name in a drop file"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(c->Answer("Welche Grafikdarstellung wollen sie ?", "1")) << c->screen().Dump();
    ASSERT_TRUE(c->Answer("Version 1.2", " ")) << c->screen().Dump();
    ASSERT_TRUE(c->Answer("\xFE ", "q")) << c->screen().Dump();  // the main screen's game list
    ASSERT_TRUE(c->WaitFor("...bis zum naechsten Mal !", 1, 1)) << c->screen().Dump();
    EXPECT_EQ(c->WaitExit(), 0);
    const std::string players = install_->ReadFile("PLAYERS.DAT");
    EXPECT_NE(players.find(host.player), std::string::npos);
    EXPECT_EQ(players.size(), 67u) << "one player, the caller, and nobody else";
  }
}

// Through the host's port, the host closing the connection is a hang-up.
TEST_F(DoorEndToEnd, ConnectModeEndsWhenTheHostCloses) {
  auto c = Caller::Start({.program = install_->program_path(),
                          .args = {"-N", "1", "-D", "DORINFO1.DEF", "-P", "{port}", "--no-pause"},
                          .cwd = install_->dir(),
                          .mode = Caller::Mode::kConnect});
  ASSERT_TRUE(c->WaitFor("Welche Grafikdarstellung wollen sie ?", 2, 2)) << c->screen().Dump();
  EXPECT_EQ(c->output().find('\xff'), std::string::npos);  // no telnet on this line
  c->HangUp();
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_NE(install_->ReadFile("DOORKIT.LOG").find("Carrier lost."), std::string::npos);
}

// -U: a caller on a UTF-8 terminal behind a host that passes bytes as they
// are gets the screens in UTF-8, and his umlauts typed in UTF-8 are CP437
// in the files.
TEST_F(DoorEndToEnd, Utf8CallerGetsUtf8AndHisUmlautsLandAsCp437) {
  std::string record;
  auto slot = [&record](int k, const std::string& name) {
    games::GameSlot s;
    s.slot = static_cast<uint8_t>(k);
    s.name = name;
    s.town = 10;
    auto b = games::PackSlot(s);
    record.append(reinterpret_cast<const char*>(b.data()), b.size());
  };
  slot(1, "Otto Wal");
  slot(2, "Hans Meier");
  install_->WriteFile("GAME0001.DAT", record);
  install_->WriteFile("GAME0001.LOG", "Fahrtenbuch\r\n");
  install_->WriteFile("GAME0001.MSG", "Messagebuch\r\n");
  install_->WriteFile("GAME0001.TIM", " ");
  auto c = StartPty({"-U"});
  ASSERT_TRUE(c->Answer("Welche Grafikdarstellung wollen sie ?", "3"));  // AVATAR works too: the door draws it
  c->Type(" ");
  ASSERT_TRUE(c->WaitReady());
  EXPECT_NE(c->output().find("\xE2\x95\x90"), std::string::npos);  // "═" in UTF-8
  EXPECT_EQ(c->output().find('\x16'), std::string::npos);          // no AVATAR code reaches him
  c->Type("w");
  c->Type("1\r");
  c->Type("s");
  c->Type("Gr\xC3\xBC\xC3\x9F" "e\r");  // "Grüße" from a UTF-8 terminal
  c->Type("q");
  c->Type("q");
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_NE(install_->ReadFile("GAME0001.MSG").find("\r\nGr\x81\xE1" "e\r\n"), std::string::npos)
      << install_->ReadFile("GAME0001.MSG");
}

TEST_F(DoorEndToEnd, CallerWithoutAnsiIsSentAway) {
  install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 0));
  auto c = StartPty();
  ASSERT_TRUE(c->WaitFor("Sorry, dieses Online Game ist nur fuer ANSI/AVT programmiert !"));
  ASSERT_TRUE(c->WaitFor("Taste druecken !"));
  c->Type(" ");
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_EQ(c->output().find("Welche"), std::string::npos);
}

TEST_F(DoorEndToEnd, ConfigurationLineWithoutEqualsSignStopsTheDoor) {
  install_->WriteFile("vemofang.cf1", "BOXNAME Testbox\r\n");
  auto c = StartPty();
  EXPECT_EQ(c->WaitExit(), 0);
  const std::string file = install_->dir() + "/vemofang.cf1";
  EXPECT_TRUE(c->WaitFor("■ Error reading CTL file "_cp, 1, 1)) << c->screen().Dump();
  EXPECT_EQ(c->screen().RowText(1).substr(0, 25 + file.size()), std::string("■ Error reading CTL file "_cp) + file);
  EXPECT_TRUE(Reads(*c, 2, 1, "■ Missing '=' in line 1 "_cp));
  EXPECT_TRUE(Reads(*c, 3, 1, "■ Please correct and run again! "_cp));
}

TEST_F(DoorEndToEnd, MissingConfigurationEndsWithDosErrorAndLogLine) {
  std::filesystem::remove(install_->dir() + "/vemofang.cf1");
  auto c = StartPty();
  EXPECT_EQ(c->WaitExit(), 2);
  EXPECT_NE(install_->ReadFile("DOORKIT.LOG").find("Runtime error 2 at 0000:0000 within door, back to the BBS."),
            std::string::npos);
}

TEST_F(DoorEndToEnd, HangUpInTheMenuEndsCleanlyAndIsLogged) {
  auto c = StartPty();
  ASSERT_TRUE(c->Answer("Welche Grafikdarstellung", "1"));
  ASSERT_TRUE(c->Answer("Version 1.2", " "));
  ASSERT_TRUE(c->WaitReady());
  c->HangUp();
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_NE(install_->ReadFile("DOORKIT.LOG").find("Carrier lost."), std::string::npos);
}

TEST_F(DoorEndToEnd, HangUpSignalOnATelnetSocketIsLogged) {
  install_->WriteFile("DOOR32.SYS", "");
  auto c = Caller::Start({.program = install_->program_path(),
                          .args = {"-N", "1", "-D", "DOOR32.SYS", "--no-pause"},
                          .cwd = install_->dir(),
                          .mode = Caller::Mode::kTelnetSocket,
                          .socket_file = install_->dir() + "/DOOR32.SYS",
                          .socket_file_template = DoorInstallation::Door32(2, "{socket}", "Hans", 1, 60, 1)});
  ASSERT_TRUE(c->WaitFor("Welche Grafikdarstellung"));
  kill(c->pid(), SIGHUP);
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_NE(install_->ReadFile("DOORKIT.LOG").find("Carrier lost."), std::string::npos);
}

// The caller's waits that cannot succeed fail at once, saying why, with
// the screen; they never wait out their deadline on a door that waits.
TEST_F(DoorEndToEnd, WaitsThatCannotSucceedFailAtOnceWithTheScreen) {
  std::vector<std::string> failures;
  const Caller::FailureHook test_hook =
      Caller::SetFailureHook([&](const std::string& message, const char*, int) { failures.push_back(message); });
  auto c = StartPty();
  const bool not_there = c->WaitFor("Diesen Text zeigt die Tuer nie");
  const bool passing = c->WaitForPassing("Diesen Text zeigt die Tuer nie");
  c->Type("1");
  c->HangUp();
  c->WaitExit();
  const bool typed = c->Type("x");
  Caller::SetFailureHook(test_hook);
  EXPECT_FALSE(not_there);
  EXPECT_FALSE(passing);
  EXPECT_FALSE(typed);
  ASSERT_EQ(failures.size(), 3u);
  for (const std::string& f : {failures[0], failures[1]}) {
    EXPECT_NE(f.find("\"Diesen Text zeigt die Tuer nie\": the program waits for a key without it"), std::string::npos) << f;
    EXPECT_NE(f.find("Welche Grafikdarstellung wollen sie ?"), std::string::npos) << f;  // the screen
  }
  EXPECT_NE(failures[2].find("Type \"x\""), std::string::npos) << failures[2];
  EXPECT_NE(failures[2].find("the program ended"), std::string::npos) << failures[2];
}

// The lock file of the game files in a state nobody meant: the call plays
// on, a start is refused with the reason on the caller's screen and in the
// log, and what is under the name stays as it was (nothing is written
// through a link, nothing of the sysop's removed).
TEST_F(DoorEndToEnd, ALockFileNobodyMeantRefusesAStartClearly) {
  namespace fs = std::filesystem;
  const fs::path lock = install_->dir() + "/.vemofang.lock";
  struct Case {
    const char* what;  // as the log names it
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"a symbolic link to lock.real (a plain file)", [&] { fs::create_symlink("lock.real", lock); }},
      {"a dangling symbolic link to gone.lock", [&] { fs::create_symlink("gone.lock", lock); }},
      {"a directory", [&] { fs::create_directory(lock); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }},
      {"a symbolic link to /dev/null (a character device)", [&] { fs::create_symlink("/dev/null", lock); }},
  };
  install_->WriteFile("lock.real", "unberuehrt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lock);
    fs::remove(install_->dir() + "/DOORKIT.LOG");
    c.plant();
    const fs::file_status planted = fs::symlink_status(lock);
    auto caller = StartPty();
    ASSERT_TRUE(caller->Answer("Welche Grafikdarstellung wollen sie ?", "1")) << caller->screen().Dump();
    ASSERT_TRUE(caller->Answer("Version 1.2", " ")) << caller->screen().Dump();
    ASSERT_TRUE(caller->Answer("\xFE ", "n")) << caller->screen().Dump();  // the main screen; N: a new game
    ASSERT_TRUE(caller->Answer("Datei ./.vemofang.lock ist keine gewöhnliche Datei - Informiere Sysop"_cp, " "))
        << caller->screen().Dump();
    ASSERT_TRUE(caller->Answer("\xFE ", "q")) << caller->screen().Dump();  // back at the menu
    EXPECT_EQ(caller->WaitExit(), 0);
    // The start-up takes the lock only where there is something to tidy:
    // the refusal of the start names the file.
    const std::string log = install_->ReadFile("DOORKIT.LOG");
    EXPECT_NE(log.find(".vemofang.lock is a symbolic link or no plain file (" + std::string(c.what) + "): refused"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
    EXPECT_EQ(fs::symlink_status(lock).type(), planted.type());
    EXPECT_FALSE(fs::exists(install_->dir() + "/GAME0001.DAT"));
  }
  EXPECT_EQ(install_->ReadFile("lock.real"), "unberuehrt");
  EXPECT_FALSE(fs::exists(install_->dir() + "/gone.lock"));
}

// A FIFO, a device or a file of a gigabyte where the door reads a file of
// its own, the sysop's or the host's: the call ends at once with its
// message and a log line naming the file and what is wrong with it, and
// the file stays as it is.
TEST_F(DoorEndToEnd, FilesThatNoCallCanReadEndItAtOnceAndSaySo) {
  namespace fs = std::filesystem;
  const std::string dir = install_->dir();
  struct Case {
    const char* fault;
    std::function<void()> plant;
    std::vector<std::string> args;
    std::string message;  // on the caller's screen
    std::string logged;
    int exit_code;
    bool after_title = false;  // the call gets as far as the title first
  };
  auto fifo = [&](const std::string& name) {
    fs::remove(dir + "/" + name);
    ASSERT_EQ(::mkfifo((dir + "/" + name).c_str(), 0644), 0);
  };
  const Case cases[] = {
      {"the node's configuration a FIFO", [&] { fifo("vemofang.cf1"); }, {},
       "Datei vemofang.cf1 kann nicht gelesen werden !!", "vemofang.cf1: cannot open the configuration file (is a FIFO, no plain file)", 100},
      {"the drop file a FIFO", [&] { fifo("DORINFO1.DEF"); }, {},
       "Datei :DORINFO1.DEF nicht gefunden !!", "Drop file DORINFO1.DEF not read: is a FIFO, no plain file", 0},
      {"the drop file a link to /dev/zero",
       [&] {
         WriteConfig("");
         fs::remove(dir + "/DORINFO1.DEF");
         fs::create_symlink("/dev/zero", dir + "/DOOR32.SYS");
       },
       {"-N", "1", "-D", "DOOR32.SYS", "--no-pause"}, "Datei :DOOR32.SYS nicht gefunden !!",
       "Drop file DOOR32.SYS not read: is a symbolic link to /dev/zero (a character device), no plain file", 0},
      {"PLAYERS.DAT of 1 GB",
       [&] {
         install_->WriteFile("PLAYERS.DAT", "");
         ASSERT_EQ(::truncate((dir + "/PLAYERS.DAT").c_str(), 1 << 30), 0);
       },
       {}, "Die Spielerdatei PLAYERS.DAT ist zu gross - Informiere Sysop",
       "PLAYERS.DAT holds 16025997 records, more than the 100000 a start scans: not read, left as it is", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    for (const char* name : {"vemofang.cf1", "DORINFO1.DEF", "DOOR32.SYS", "PLAYERS.DAT", "DOORKIT.LOG"})
      fs::remove(dir + "/" + name);
    WriteConfig("DORINFO1.DEF");
    install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1));
    c.plant();
    const std::vector<std::string> args =
        c.args.empty() ? std::vector<std::string>{"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"} : c.args;
    auto caller = Caller::Start({.program = install_->program_path(), .args = args, .cwd = dir});
    if (c.after_title) {
      ASSERT_TRUE(caller->Answer("Welche Grafikdarstellung wollen sie ?", "1")) << caller->screen().Dump();
      ASSERT_TRUE(caller->Answer("Version 1.2", " ")) << caller->screen().Dump();
    }
    EXPECT_TRUE(caller->WaitFor(c.message)) << caller->screen().Dump();
    EXPECT_EQ(caller->WaitExit(), c.exit_code);
    const std::string log = install_->ReadFile("DOORKIT.LOG");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  EXPECT_EQ(fs::file_size(dir + "/PLAYERS.DAT"), 1u << 30);
}

// A fresh `cmake --install` into an empty folder is a door directory a
// host can start at once: node 3's configuration is there, both best lists
// are, and the first caller meets no "nicht gefunden".
TEST(DoorInstall, AFreshInstallIsADoorDirectory) {
  const doorkit::testing::TempDir temp("vemo-install");
  const std::filesystem::path& dir = temp.dir();
  const std::string command = "cmake --install '" + std::string(VEMO_BINARY_DIR) + "' --prefix '" + dir.string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* name : {"vemofang", "vemobull", "vemokill", "vemoedit", "vemorecord", "vemoliga", "vemofang.cf1",
                           "vemofang.cf9", "vemofang.cfg", "VEMOFANG.MYS", "VEMOFANG.DET", "GRAPH/main.ANS"})
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;

  // The host writes its drop file into its own node directory.
  std::filesystem::create_directories(dir / "node3");
  std::ofstream(dir / "node3" / "DORINFO3.DEF", std::ios::binary)
      << DoorInstallation::Dorinfo("Nordlicht BBS", "Erika", "Mustermann", 1);
  auto c = Caller::Start({.program = (dir / "vemofang").string(),
                          .args = {"-N", "3", "-D", (dir / "node3" / "DORINFO3.DEF").string(), "--no-pause"},
                          .cwd = dir.string()});
  ASSERT_TRUE(c->Answer("Welche Grafikdarstellung", "1"));
  ASSERT_TRUE(c->WaitFor("Nordlicht BBS"));
  c->Type(" ");
  ASSERT_TRUE(c->Answer("\xFE ", "a"));  // the game list's marker on the main screen; A: best lists
  c->Type(" ");
  c->Type("q");
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_EQ(c->output().find("nicht gefunden"), std::string::npos) << c->screen().Dump();
  std::ifstream players(dir / "PLAYERS.DAT", std::ios::binary);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(players), {}).find("Erika Mustermann"), std::string::npos);
}

// vemofang --check in a fresh installation: all is well, and it wrote
// nothing there (no log either); a fault planted afterwards is named.
TEST(DoorInstall, TheSysopsCheckPassesAFreshInstallAndWritesNothing) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vemo-check-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string command = "cmake --install '" + std::string(VEMO_BINARY_DIR) + "' --prefix '" + dir.string() +
                              "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto listing = [&dir] {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      all += e.path().string() + " " + std::to_string(e.last_write_time().time_since_epoch().count()) + "\n";
    return all;
  };
  auto check = [&dir](const std::string& options, std::string& out) {
    FILE* p = ::popen(("cd '" + dir.string() + "' && ./vemofang --check " + options + " 2>&1").c_str(), "r");
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::string before = listing();
  std::string out;
  EXPECT_EQ(check("-N 3", out), 0) << out;
  EXPECT_NE(out.find("vemofang --check: all is well"), std::string::npos) << out;
  EXPECT_EQ(listing(), before);

  std::ofstream(dir / "vemofang.cf3", std::ios::binary) << "MAXGAMES\r\n";
  out.clear();
  EXPECT_EQ(check("-N 3", out), 1) << out;
  EXPECT_NE(out.find("        ■ Missing '=' in line 1"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(check("-N 0", out), 1);  // wrong options: the usage, no log
  EXPECT_NE(out.find("usage:"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "DOORKIT.LOG"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace frontend
