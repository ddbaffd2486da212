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
  void SetUp() override {
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install_->WriteFile("vemofang.cf1", install_->NodeConfig(1));
    install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Hans", "Meier", 1));
    caller_ = Caller::Start({.program = install_->program_path(),
                             .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                             .cwd = install_->dir()});
    ASSERT_TRUE(caller_->WaitFor("Welche Grafikdarstellung wollen sie ?", 2, 2)) << caller_->screen().Dump();
    // Both questions went out before the door's first screen.
    const std::string& out = caller_->output();
    EXPECT_EQ(out.find("\x1b[c\x1b[s\x1b[255;255H\x1b[6n\x1b[u"), 0u) << out.substr(0, 40);
    caller_->WaitQuiet();
  }

  std::unique_ptr<DoorInstallation> install_;
  std::unique_ptr<Caller> caller_;
};

TEST_F(TerminalAnswers, SyncTermPickingAvatarGetsAnsiAndTheRowWarning) {
  Caller& c = *caller_;
  // The caller's key between the two answers, as a fast typist's would come.
  c.Type("\x1b[=67;84;101;114;109;1;332c4\x1b[24;80R");
  ASSERT_TRUE(c.WaitFor("Dein Terminal (SyncTERM) kann kein AVT - weiter mit ANSI", 19, 2)) << c.screen().Dump();
  ASSERT_TRUE(c.WaitFor("Dein Terminal hat nur 24 Zeilen - bitte Statuszeile abschalten", 21, 2)) << c.screen().Dump();
  const size_t choice_end = c.output().size();
  ASSERT_TRUE(c.WaitFor("Version 1.2", 18, 35)) << c.screen().Dump();  // read as ANSI: no AVATAR on
  EXPECT_EQ(c.output().find_first_of("\x16\x19", choice_end), std::string::npos);
  c.WaitQuiet();
  c.HangUp();
  c.WaitExit();
  const std::string log = install_->ReadFile("DOORKIT.LOG");
  EXPECT_NE(log.find("(SyncTERM, answer ESC[=67;84;101;114;109;1;332c) draws no AVATAR: choice [4] drawn in ANSI"),
            std::string::npos) << log;
  EXPECT_NE(log.find("has 24 rows (cursor report): caller warned"), std::string::npos) << log;
}

TEST_F(TerminalAnswers, ASilentTerminalKeepsTheCallersAvatar) {
  Caller& c = *caller_;
  c.Type("4");
  ASSERT_TRUE(c.WaitFor("Gute Wahl - AVT codes sind wesentlich schneller", 19, 2)) << c.screen().Dump();
  c.screen().SetAvatar(true);
  ASSERT_TRUE(c.WaitFor("Version 1.2", 18, 35)) << c.screen().Dump();
  EXPECT_EQ(c.screen().Text(21, 2, 13), std::string(13, ' '));
  EXPECT_NE(c.output().find('\x16'), std::string::npos);  // AVATAR codes
  c.WaitQuiet();
  c.HangUp();
  c.WaitExit();
}

}  // namespace
}  // namespace frontend
