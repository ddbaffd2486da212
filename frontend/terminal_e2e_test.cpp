// The built door over a pty, with a caller whose terminal answers the
// start-up questions as SyncTERM does, one whose terminal says nothing, and
// the caller's own terminal answering.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doorkit/testing/caller.h"

namespace frontend {
namespace {

using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;

class TerminalAnswers : public ::testing::Test {
 protected:
  void Start(std::string_view answers) {
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install_->WriteFile("vemofang.cf1", install_->NodeConfig(1));
    install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1));
    caller_ = Caller::Start({.program = install_->program_path(),
                             .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                             .cwd = install_->dir(),
                             .silent_terminal = true});
    // The terminal answers the moment the questions come, as a real one does.
    if (!answers.empty()) caller_->AnswerWhenSent("\x1b[6n", answers);
  }

  // Both questions went out before the door's first screen.
  void ExpectTheQuestionsFirst() {
    const std::string& out = caller_->output();
    EXPECT_EQ(out.find("\x1b[c\x1b[s\x1b[255;255H\x1b[6n\x1b[u"), 0u) << out.substr(0, 40);
  }

  std::unique_ptr<DoorInstallation> install_;
  std::unique_ptr<Caller> caller_;
};

TEST_F(TerminalAnswers, SyncTermPickingAvatarGetsAnsiAndTheRowWarning) {
  // A key typed at once comes between the two answers.
  Start("\x1b[=67;84;101;114;109;1;332c4\x1b[24;80R");
  Caller& c = *caller_;
  const std::string no_avatar = "Dein Terminal (SyncTERM) kann kein AVT - weiter mit ANSI";
  const std::string few_rows = "Dein Terminal hat nur 24 Zeilen - bitte Statuszeile abschalten";
  c.Watch(no_avatar);
  c.Watch(few_rows);
  ASSERT_TRUE(c.WaitFor("Version 1.2", 18, 35)) << c.screen().Dump();  // read as ANSI: no AVATAR on
  ExpectTheQuestionsFirst();
  EXPECT_EQ(c.FirstShown(no_avatar).Text(19, 2, static_cast<int>(no_avatar.size())), no_avatar);
  EXPECT_EQ(c.FirstShown(few_rows).Text(21, 2, static_cast<int>(few_rows.size())), few_rows);
  EXPECT_EQ(c.output().find_first_of("\x16\x19"), std::string::npos);  // no AVATAR code at all
  ASSERT_TRUE(c.WaitReady());
  c.HangUp();
  c.WaitExit();
  const std::string log = install_->ReadFile("DOORKIT.LOG");
  EXPECT_NE(log.find("(SyncTERM, answer ESC[=67;84;101;114;109;1;332c) draws no AVATAR: choice [4] drawn in ANSI"),
            std::string::npos) << log;
  EXPECT_NE(log.find("has 24 rows (cursor report): caller warned"), std::string::npos) << log;
}

// A terminal that says nothing of itself gets AVATAR once its cursor has
// followed an AVATAR move, and ANSI with the reason otherwise.
TEST_F(TerminalAnswers, ASilentTerminalGetsAvatarOnlyWhenItsCursorFollowsAnAvatarMove) {
  for (const bool follows : {true, false}) {
    SCOPED_TRACE(follows ? "follows" : "does not");
    Start("");
    Caller& c = *caller_;
    if (follows) c.AnswerWhenSent("\x16\x08\x02\x06\x1b[6n", "\x1b[2;6R");
    ASSERT_TRUE(c.WaitFor("Welche Grafikdarstellung wollen sie ?", 2, 2)) << c.screen().Dump();
    ExpectTheQuestionsFirst();
    c.Type("4");
    if (follows) c.screen().SetAvatar(true);  // the door's AVATAR begins after the plain text of its answer
    const std::string said = follows ? "Gute Wahl - AVT codes sind wesentlich schneller"
                                     : "Dein Terminal meldet kein AVT - weiter mit ANSI";
    ASSERT_TRUE(c.WaitForPassing(said, 19, 2)) << c.screen().Dump();
    ASSERT_TRUE(c.WaitFor("Version 1.2", 18, 35)) << c.screen().Dump();
    EXPECT_EQ(c.screen().Text(21, 2, 13), std::string(13, ' '));
    // The probe's own ^V aside, AVATAR codes only where the terminal follows them.
    const std::string& out = c.output();
    const size_t probe = out.find("\x16\x08\x02\x06");
    ASSERT_NE(probe, std::string::npos);
    EXPECT_EQ(out.find('\x16', probe + 1) != std::string::npos, follows);
    ASSERT_TRUE(c.WaitReady());
    c.HangUp();
    c.WaitExit();
    const std::string log = install_->ReadFile("DOORKIT.LOG");
    EXPECT_EQ(log.find("did not follow an AVATAR move: choice [4] drawn in ANSI") != std::string::npos, !follows)
        << log;
  }
}

// The caller's own terminal answers from its screen model: a VT100 with 24
// rows, over a pty by its cursor report, over telnet by its window size.
// Had an answer reached the door as keys, its 1 or 0 would have chosen.
TEST(OwnTerminal, AnswersTheQuestionsAndNoneOfItBecomesAKey) {
  struct Case {
    const char* name;
    Caller::Mode mode;
    const char* size_from;
  };
  for (const Case& k : {Case{"pty", Caller::Mode::kPty, "cursor report"},
                        Case{"telnet", Caller::Mode::kTelnetSocket, "telnet window size"}}) {
    SCOPED_TRACE(k.name);
    DoorInstallation install(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install.WriteFile("vemofang.cf1", install.NodeConfig(1));
    Caller::Options options{.program = install.program_path(), .cwd = install.dir(), .rows = 24,
                            .device_attributes = "\x1b[?1;0c"};
    if (k.mode == Caller::Mode::kPty) {
      install.WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1));
      options.args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"};
    } else {
      options.mode = k.mode;
      options.args = {"-N", "1", "-D", "DOOR32.SYS", "--no-pause"};
      options.socket_file = install.dir() + "/DOOR32.SYS";
      options.socket_file_template = DoorInstallation::Door32(2, "{socket}", "Hans Meier", 1, 60, 1);
    }
    auto c = Caller::Start(options);
    const std::string no_avatar = "Dein Terminal (VT/xterm) kann kein AVT - weiter mit ANSI";
    const std::string few_rows = "Dein Terminal hat nur 24 Zeilen - bitte Statuszeile abschalten";
    c->Watch(no_avatar);
    c->Watch(few_rows);
    ASSERT_TRUE(c->WaitFor("Welche Grafikdarstellung wollen sie ?", 2, 2)) << c->screen().Dump();
    ASSERT_TRUE(c->Type("4"));
    ASSERT_TRUE(c->WaitFor("Version 1.2", 18, 35)) << c->screen().Dump();
    EXPECT_TRUE(c->Showed(no_avatar));
    EXPECT_TRUE(c->Showed(few_rows));
    c->HangUp();
    c->WaitExit();
    const std::string log = install.ReadFile("DOORKIT.LOG");
    EXPECT_NE(log.find("(VT/xterm, answer ESC[?1;0c) draws no AVATAR: choice [4] drawn in ANSI"), std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("has 24 rows (") + k.size_from + "): caller warned"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace frontend
