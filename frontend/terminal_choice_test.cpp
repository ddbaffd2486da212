// The graphics choice against what the caller's terminal answered at the
// start: AVATAR only where it can be drawn, a warning where rows are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "doorkit/line/terminal_query.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/file_bytes.h"
#include "frontend/door_startup.h"

namespace frontend {
namespace {

using doorkit::testing::FakeClock;
using doorkit::testing::FakeRandom;
using doorkit::testing::ScriptedLine;
using Step = ScriptedLine::Shared::Step;

const std::string kSyncTerm = "\x1b[=67;84;101;114;109;1;332c";

// One start of the door up to the graphics choice: the terminal's answers
// (if any) come with the caller's key.
struct Start {
  // The clock and random source are declared before door, so they are destroyed after it: the
  // scripted line inside the door holds a pointer to clock.
  FakeClock clock;
  FakeRandom random;
  std::shared_ptr<ScriptedLine::Shared> shared = std::make_shared<ScriptedLine::Shared>();
  // The process id keeps test processes running side by side apart. Within one process every case
  // gets the same path, hence the removal at both ends of a Start.
  std::string log_path = (std::filesystem::temp_directory_path() /
                          ("vemo-choice-" + std::to_string(::getpid()) + ".log")).string();
  std::unique_ptr<doorkit::Door> door;

  // `later`: the terminal's answer to a later question.
  Start(const std::string& answers, char key, bool utf8, const std::string& later = "") {
    std::filesystem::remove(log_path);
    shared->script.push_back({Step::kKeys, answers + key});
    if (!later.empty()) {
      // A terminal that answers nothing has the start's whole wait go by.
      if (answers.empty()) shared->script.push_back({Step::kSilence, "", doorkit::TerminalQuery::kWaitMs});
      shared->script.push_back({Step::kKeys, later});
    }
    shared->script.push_back({Step::kSilence, "", 10'000});
    auto query = std::make_unique<doorkit::TerminalQuery>(std::make_unique<ScriptedLine>(shared, &clock), clock);
    query->Ask();
    doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
    info.terminal = query.get();
    info.utf8 = utf8;
    info.log_path = log_path;
    door = std::make_unique<doorkit::Door>(std::move(query), clock, random, info);
  }
  ~Start() { std::filesystem::remove(log_path); }
  std::string Log() const { return doorkit::testing::FileBytes(log_path); }
};

TEST(GraphicsChoice, AvatarOnlyWhereTheTerminalDrawsItAndAWarningForFewRows) {
  struct Case {
    const char* what;
    std::string answers;
    char key;
    bool utf8;
    const char* extension;
    bool animation;
    std::string row19;  // from column 2
    std::string row21;
    std::string log;  // a part of the log; empty: no log line
    std::string later = "";
  };
  // A SyncTERM answer taken for keys would choose for the caller ("84" has a 4).
  const std::string no_avatar = "Dein Terminal (SyncTERM) kann kein AVT - weiter mit ANSI";
  const std::string few_rows = "Dein Terminal hat nur 24 Zeilen - bitte Statuszeile abschalten";
  const std::string good = "Gute Wahl - AVT codes sind wesentlich schneller";
  const std::string silent = "Dein Terminal meldet kein AVT - weiter mit ANSI";
  const Case cases[] = {
      {"SyncTERM, status line on, [4]", kSyncTerm + "\x1b[24;80R", '4', false, ".ANS", true, no_avatar, few_rows,
       "(SyncTERM, answer ESC[=67;84;101;114;109;1;332c) draws no AVATAR: choice [4] drawn in ANSI"},
      {"SyncTERM, 25 rows, [3]", kSyncTerm + "\x1b[25;80R", '3', false, ".ANS", false, no_avatar, "",
       "choice [3] drawn in ANSI"},
      {"SyncTERM, [2]", kSyncTerm + "\x1b[25;80R", '2', false, ".ANS", true, "", "", ""},
      {"SyncTERM, 24 rows, [1]", kSyncTerm + "\x1b[24;80R", '1', false, ".ANS", false, "", few_rows,
       "has 24 rows (cursor report): caller warned"},
      {"SyncTERM gives up its status line, [1]", kSyncTerm + "\x1b[24;80R", '1', false, ".ANS", false, "", "", "",
       "\x1b[25;80R"},
      {"xterm, [4]", "\x1b[?64;1;2;6;9;15;18;21;22c\x1b[25;80R", '4', false, ".ANS", true,
       "Dein Terminal (VT/xterm) kann kein AVT - weiter mit ANSI", "", "draws no AVATAR"},
      {"qodem, [4]", "\x1b[?\x1b[25;80R", '4', false, ".AVT", true, good, "", ""},
      {"fTelnet, [3]", "\x1b[?50;86;84;88c\x1b[25;80R", '3', false, ".ANS", false,
       "Dein Terminal (fTelnet) kann kein AVT - weiter mit ANSI", "", "(fTelnet, answer ESC[?50;86;84;88c)"},
      {"a silent terminal that follows an AVATAR move, [4]", "", '4', false, ".AVT", true, good, "", "", "\x1b[2;6R"},
      {"a silent terminal that does not, [4]", "", '4', false, ".ANS", true, silent, "", "did not follow an AVATAR move",
       "\x1b[20;43R"},
      {"a silent terminal without a cursor report, [3]", "", '3', false, ".ANS", false, silent, "",
       "choice [3] drawn in ANSI"},
      {"SyncTERM drawn in UTF-8, [4]", kSyncTerm + "\x1b[25;80R", '4', true, ".AVT", true, good, "", ""},
  };
  for (const Case& c : cases) {
    Start start(c.answers, c.key, c.utf8, c.later);
    ChooseGraphics(*start.door);
    const doorkit::Screen& screen = start.door->screen();
    EXPECT_EQ(start.door->ScreenExtension(), c.extension) << c.what;
    EXPECT_EQ(start.door->Animation(), c.animation) << c.what;
    EXPECT_EQ(start.door->UsingAvatar(), std::string(c.extension) == ".AVT") << c.what;
    auto row = [&](int r) {
      std::string text = screen.RowText(r).substr(1);
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(19), c.row19) << c.what;
    // Only SyncTERM is asked to give up its status line, and its height is
    // asked for after.
    const bool asked = start.shared->sent.find("\x1b[0$~\x1b[s\x1b[255;255H\x1b[6n") != std::string::npos;
    EXPECT_EQ(asked, c.answers.starts_with(kSyncTerm) && c.answers.find("24;80R") != std::string::npos) << c.what;
    EXPECT_EQ(start.door->TerminalRows(), c.row21.empty() ? 25 : 24) << c.what;
    EXPECT_EQ(row(21), c.row21) << c.what;
    const std::string log = start.Log();
    if (c.log.empty()) EXPECT_EQ(log, "") << c.what;
    else EXPECT_NE(log.find(c.log), std::string::npos) << c.what << "\n" << log;
    // The status line it gave up comes back at the end of the call.
    start.door.reset();
    EXPECT_EQ(start.shared->sent.ends_with("\x1b[1$~"), !c.later.empty() && asked) << c.what;
  }
}

// fTelnet draws CP437 but types Latin-1: "Grüße ÄÖÜ" is read as meant.
TEST(GraphicsChoice, KeysOfATerminalThatTypesLatin1AreTheCharactersMeant) {
  const std::string typed = "Gr\xfc\xdf" "e \xc4\xd6\xdc\xe4\xf6";
  const std::string meant = "Gr\x81\xe1" "e \x8e\x99\x9a\x84\x94";
  for (const bool ftelnet : {true, false}) {
    const std::string answers = ftelnet ? "\x1b[?50;86;84;88c\x1b[25;80R" : "\x1b[25;80R";
    Start start(answers + typed.substr(0, typed.size() - 1), typed.back(), false);
    ASSERT_NE(start.door->TerminalAnswers(), nullptr);
    std::string keys;
    for (size_t i = 0; i < typed.size(); ++i) keys += static_cast<char>(start.door->GetKey());
    EXPECT_EQ(keys, ftelnet ? meant : typed);  // elsewhere the bytes are CP437's and arrive as they are
  }
}

}  // namespace
}  // namespace frontend
