// The built door over a pty, with a caller whose terminal answers the
// start-up questions as SyncTERM does, and one whose terminal says nothing.
#include <gtest/gtest.h>

#include <memory>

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
                             .cwd = install_->dir()});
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

}  // namespace
}  // namespace frontend
