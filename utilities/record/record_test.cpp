// VEMORECORD driven by keys over a pty, as the sysop types them, with its
// screen read back at the places it writes; nodes playing meanwhile.
#include "utilities/record/record.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "doorkit/testing/fakes.h"
#include "doorkit/testing/in_temp_dir.h"
#include "doorkit/testing/screen_assert.h"
#include "players/player_file.h"
#include "players/test_support.h"
#include "utilities/sysop/test_support.h"

namespace record {
namespace {

using sysop::testing::Caller;
using sysop::testing::SysopInstallation;
using doorkit::testing::ScreenReads;
using players::PlayerRecord;
using players::testing::Player;
using players::RoleStats;

std::vector<PlayerRecord> Numbered(int count) {
  std::vector<PlayerRecord> players;
  for (int i = 1; i <= count; ++i) players.push_back(Player(i, "SPIELER " + std::to_string(i)));
  return players;
}

void WritePlayers(SysopInstallation& install, const std::vector<PlayerRecord>& players) {
  install.files().WriteFile(players::kPlayerFileName, players::SerializePlayerFile(players));
}

std::string PlayerFile(SysopInstallation& install) { return install.files().ReadFile(players::kPlayerFileName); }

PlayerRecord At(const std::string& file, int position) {
  return players::UnpackPlayerRecord(std::string_view(file).substr(static_cast<size_t>(position - 1) * 67, 67));
}

bool AtPrompt(Caller& c) { return c.WaitFor("Spieler Nr. :", 4, 35); }

// The list paged through, the player at `position` opened.
std::unique_ptr<Caller> OpenPlayer(const SysopInstallation& install, int position, int count) {
  auto c = install.Start();
  for (int page = 1; page <= count / 20; ++page) {
    EXPECT_TRUE(c->WaitFor("...noch mehr Spieler...", 25, 1));
    c->Type("x");
  }
  EXPECT_TRUE(AtPrompt(*c)) << c->screen().Dump();
  c->Type(std::to_string(position) + "\r");
  EXPECT_TRUE(c->WaitFor("Spieler Nr.                    : ", 1, 1));
  return c;
}

// Back at the list, the sysop leaves with Enter alone.
void End(Caller& c, int count) {
  for (int page = 1; page <= count / 20; ++page) {
    ASSERT_TRUE(c.WaitFor("...noch mehr Spieler...", 25, 1));
    c.Type("x");
  }
  ASSERT_TRUE(AtPrompt(c)) << c.screen().Dump();
  c.Type("\r");
  EXPECT_TRUE(c.WaitFor("Utility VEMORECORD beendet", 20, 2)) << c.screen().Dump();
  EXPECT_TRUE(ScreenReads(c.screen(), 2, 2, "Utility VEMORECORD zum Editieren der Vemo Fang Spielerdatei"));
  EXPECT_EQ(c.WaitExit(), 0);
}

TEST(PlayerEditor, ListsEveryPlayerTwentyToAPage) {
  for (int count : {0, 20, 45}) {
    SCOPED_TRACE(count);
    SysopInstallation install("vemorecord");
    if (count > 0) WritePlayers(install, Numbered(count));
    auto c = install.Start();
    for (int first = 1; first <= count; first += 20) {
      const int last = std::min(count, first + 19);
      const std::string number = std::to_string(first);
      ASSERT_TRUE(c->WaitFor(" " + number + " - SPIELER " + number + "  ", 5, 1)) << c->screen().Dump();
      // The page is whole once its last player shows (the line below it may
      // still be the last page's).
      const std::string last_number = std::to_string(last);
      ASSERT_TRUE(c->WaitFor(" " + last_number + " - SPIELER " + last_number, 5 + last - first, 1))
          << c->screen().Dump();
      if (last - first == 19) ASSERT_TRUE(c->WaitFor("...noch mehr Spieler...", 25, 1)) << c->screen().Dump();
      else ASSERT_TRUE(AtPrompt(*c)) << c->screen().Dump();
      const doorkit::Screen& screen = c->screen();
      EXPECT_TRUE(ScreenReads(screen, 2, 2, "Utility VEMORECORD zum Editieren der Vemo Fang Spielerdatei"));
      EXPECT_TRUE(ScreenReads(screen, 4, 2, "Checking for existing players"));
      EXPECT_EQ(screen.At(2, 4).attr, 0x0A);
      EXPECT_EQ(screen.At(2, 5).attr, 0x0C);
      EXPECT_EQ(screen.At(static_cast<int>(number.size()) + 3, 5).attr, 0x0E);
      EXPECT_TRUE(ScreenReads(screen, 5 + last - first, 1, " " + std::to_string(last) + " - "));
      if (last - first == 19) c->Type("x");
    }
    ASSERT_TRUE(AtPrompt(*c)) << c->screen().Dump();
    if (count % 20 == 0) {
      EXPECT_TRUE(ScreenReads(c->screen(), 5, 1, std::string(40, ' ')));
    }
    // Beyond the count there is nobody.
    c->Type(std::to_string(count + 1) + "\r");
    EXPECT_TRUE(c->WaitForPassing("Gibt es NICHT !!!", 1, 1)) << c->screen().Dump();
    End(*c, count);
  }
}

// Keys pressed once too often while paging answer no prompt; Q or Esc at a
// page break goes straight to the prompt.
TEST(PlayerEditor, PagingKeysAnswerNoPromptAndQOrEscSkipTheRest) {
  for (const std::string leave : {"q", "\x1b"}) {
    SCOPED_TRACE(leave == "q" ? "Q" : "Esc");
    SysopInstallation install("vemorecord");
    WritePlayers(install, Numbered(45));
    auto c = install.Start();
    // One key for page 1, one for page 2, and one Enter too many, typed at once.
    ASSERT_TRUE(c->WaitFor("...noch mehr Spieler...")) << c->screen().Dump();
    c->TypeAhead("x\r\r");
    ASSERT_TRUE(c->WaitFor(" 45 - SPIELER 45", 9, 1)) << c->screen().Dump();
    ASSERT_TRUE(c->Answer("Spieler Nr. :", "1\r")) << c->screen().Dump();
    ASSERT_TRUE(c->WaitFor("Spieler Nr.                    : 1", 1, 1)) << c->screen().Dump();
    c->Type(std::string(9, '\r') + "x");  // every field left alone, a key: nothing to save
    ASSERT_TRUE(c->Answer("...noch mehr Spieler...", leave)) << c->screen().Dump();
    ASSERT_TRUE(c->WaitFor("Spieler Nr. :", 4, 35)) << c->screen().Dump();
    EXPECT_TRUE(ScreenReads(c->screen(), 5, 1, " 1 - SPIELER 1  "));  // still the first page
    ASSERT_TRUE(c->Answer("Spieler Nr. :", "\r")) << c->screen().Dump();
    EXPECT_TRUE(c->WaitFor("Utility VEMORECORD beendet", 20, 2)) << c->screen().Dump();
    EXPECT_EQ(c->WaitExit(), 0);
  }
}

// A double press at the last page break: the second Enter comes a moment
// after the first, when the prompt stands, and is no answer to it.
class PlayerEditorInProcess : public doorkit::testing::InTempDir {};

TEST_F(PlayerEditorInProcess, AnEnterPressedTwiceAtAPageBreakDoesNotEndIt) {
  WriteFile(players::kPlayerFileName, players::SerializePlayerFile(Numbered(25)));
  for (const int apart_ms : {10, 100, 450}) {
    SCOPED_TRACE(apart_ms);
    doorkit::testing::DoorHarness h;
    h.Type("\r");
    h.Silence(apart_ms);
    h.Type("\r");
    h.Type("0\r");
    RunPlayerEditor(h.door());
    // The position typed after the double press ended it, not the Enter.
    EXPECT_TRUE(h.Showed("Spieler Nr. : 0"));
    EXPECT_TRUE(h.Showed("Utility VEMORECORD beendet"));
  }
}

TEST(PlayerEditor, EditsAPlayerWithTheAveragesFollowing) {
  SysopInstallation install("vemorecord");
  std::vector<PlayerRecord> players = Numbered(3);
  players[1] = Player(7, "Eva Hai", {2, 900, 500, 400, 450}, {4, 2000, 800, 200, 500});
  WritePlayers(install, players);
  const std::string before = PlayerFile(install);
  auto c = OpenPlayer(install, 2, 3);
  const doorkit::Screen& screen = c->screen();
  const char* rows[] = {"Spieler Nr.                    : 7",
                        "Name                           : Eva Hai",
                        "Anzahl Games als   Unbekannter : 2",
                        "All Time Highscore Unbekannter : 500",
                        "All Time Lowscore  Unbekannter : 400",
                        "Gesamtscore als    Unbekannter : 900",
                        "Gesamtschnitt als  Unbekannter : 450",
                        "",  // the line of 65 "─", below
                        "Anzahl Games als   Detektiv    : 4",
                        "All Time Highscore Detektiv    : 800",
                        "All Time Lowscore  Detektiv    : 200",
                        "Gesamtscore als    Detektiv    : 2000",
                        "Gesamtschnitt als  Detektiv    : 500"};
  for (int r = 1; r <= 13; ++r) {
    if (r == 8) continue;
    EXPECT_TRUE(ScreenReads(screen, r, 1, rows[r - 1]));
  }
  EXPECT_TRUE(ScreenReads(screen, 8, 1, std::string(65, '\xC4') + " "));

  // Capitals only; "1.5" and "-" are no whole numbers; -10 over 3 games is -3.
  c->Type("xNEUy NAME\r3\r1.5\r-\r-10\r");
  ASSERT_TRUE(c->WaitFor("-3    ", 7, 34)) << c->screen().Dump();  // the old "450" covered
  EXPECT_EQ(screen.At(34, 7).attr, 0x0F);
  c->Type("\r\r\r\r");
  ASSERT_TRUE(c->WaitReady());
  EXPECT_TRUE(ScreenReads(screen, 13, 34, "500"));
  c->Type("x");
  End(*c, 3);

  const std::string after = PlayerFile(install);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 67), before.substr(0, 67));
  EXPECT_EQ(after.substr(134), before.substr(134));
  EXPECT_EQ(At(after, 2), Player(7, "NEU NAME", {3, -10, 0, 0, -3}, {4, 2000, 800, 200, 500}));
}

TEST(PlayerEditor, AValueWiderThanItsFieldLeftAloneStaysExact) {
  SysopInstallation install("vemorecord");
  // A total of six digits, and stale averages that the edit puts right.
  WritePlayers(install, {Player(1, "Eva Hai", {2, 123456, 90000, 33456, 0}, {0, 0, 0, 0, 7})});
  auto c = OpenPlayer(install, 1, 1);
  EXPECT_TRUE(ScreenReads(c->screen(), 6, 34, "123456"));
  c->Type("\r\r\r\r\r");
  ASSERT_TRUE(c->WaitFor("61728", 7, 34)) << c->screen().Dump();
  // No games as detective: a total of 500 averages 0.
  c->Type("0\r\r\r500\r");
  ASSERT_TRUE(c->WaitFor("0", 13, 34)) << c->screen().Dump();
  EXPECT_EQ(c->screen().At(34, 13).attr, 0x0F);
  c->Type("x");
  End(*c, 1);
  EXPECT_EQ(At(PlayerFile(install), 1), Player(1, "Eva Hai", {2, 123456, 90000, 33456, 61728}, {0, 500, 0, 0, 0}));
}

TEST(PlayerEditor, EveryPlayerBeyond500IsListedAndKept) {
  SysopInstallation install("vemorecord");
  WritePlayers(install, Numbered(501));
  const std::string before = PlayerFile(install);
  auto c = install.Start();
  for (int page = 1; page <= 25; ++page) {
    ASSERT_TRUE(c->WaitFor("...noch mehr Spieler...", 25, 1));
    c->Type("x");
  }
  ASSERT_TRUE(AtPrompt(*c)) << c->screen().Dump();
  EXPECT_TRUE(ScreenReads(c->screen(), 5, 1, " 501 - SPIELER 501  "));
  c->Type("501\rLETZTER\r\r\r\r\r\r\r\r\rx");
  End(*c, 501);
  const std::string after = PlayerFile(install);
  ASSERT_EQ(after.size(), 501u * 67);
  EXPECT_EQ(after.substr(0, 500 * 67), before.substr(0, 500 * 67));
  EXPECT_EQ(At(after, 501), Player(501, "LETZTER"));
}

TEST(PlayerEditor, APlayerAddedByADoorMeanwhileIsKept) {
  SysopInstallation install("vemorecord");
  WritePlayers(install, Numbered(3));
  auto c = OpenPlayer(install, 2, 3);
  c->Type("NEU\r\r\r\r\r\r\r\r\r");  // every field; the editor waits for its key
  ASSERT_TRUE(c->WaitReady());
  install.CallDoor("Ina", "Bach", [](Caller&) {});
  ASSERT_EQ(PlayerFile(install).size(), 4u * 67);
  c->Type("x");
  End(*c, 4);
  const std::string after = PlayerFile(install);
  ASSERT_EQ(after.size(), 4u * 67);
  EXPECT_EQ(At(after, 2).Name(), "NEU");
  EXPECT_EQ(At(after, 4).Name(), "Ina Bach");
  EXPECT_EQ(At(after, 4).number, 4);
}

TEST(PlayerEditor, APlayerChangedMeanwhileIsNotOverwritten) {
  SysopInstallation install("vemorecord");
  WritePlayers(install, Numbered(3));
  auto c = OpenPlayer(install, 2, 3);
  c->Type("NEU\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(c->WaitReady());
  // A game ends on another node, with this player as Mr. X.
  install.InOtherProcess([] { players::UpdateStatistics({{{"SPIELER 2", 700}, {}, {}, {}, {}, {}}}); });
  const std::string counted = PlayerFile(install);
  ASSERT_EQ(At(counted, 2).mrx.games, 1);
  c->Type("x");
  EXPECT_TRUE(c->WaitForPassing("Spieler wurde inzwischen geaendert - bitte neu laden", 15, 1)) << c->screen().Dump();
  End(*c, 3);
  EXPECT_EQ(PlayerFile(install), counted);
}

TEST(PlayerEditor, ASaveThatFailsIsToldAndKeepsTheOldFile) {
  SysopInstallation install("vemorecord");
  WritePlayers(install, Numbered(3));
  const std::string before = PlayerFile(install);
  // The file's 201 bytes do not fit: the rewrite fails as on a full disk.
  auto c = install.Start(80, 25, 150);
  ASSERT_TRUE(AtPrompt(*c)) << c->screen().Dump();
  c->Type("2\rNEU\r\r\r\r\r\r\r\r\rx");
  EXPECT_TRUE(c->WaitForPassing("Speichern fehlgeschlagen - PLAYERS.DAT bleibt unveraendert", 15, 1))
      << c->screen().Dump();
  End(*c, 3);
  EXPECT_EQ(PlayerFile(install), before);
}

TEST(Average, DropsTheFractionTowardsZeroAndStaysInRange) {
  const struct {
    int32_t total, games, average;
  } cases[] = {{500, 0, 0}, {-10, 3, -3}, {10, 3, 3}, {199, 3, 66}, {INT32_MIN, -1, INT32_MAX}, {-7, -2, 3}};
  for (const auto& c : cases) EXPECT_EQ(Average(c.total, c.games), c.average) << c.total << "/" << c.games;
}

}  // namespace
}  // namespace record
