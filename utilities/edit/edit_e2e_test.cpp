// VEMOEDIT driven by keys over a pty, as the sysop types them, with its
// screen read back at the places it writes; nodes playing meanwhile.
#include "utilities/edit/edit.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/screen_assert.h"
#include "utilities/edit/test_slots.h"
#include "utilities/sysop/test_support.h"

namespace edit {
namespace {

using sysop::testing::Caller;
using sysop::testing::SysopInstallation;
using doorkit::operator""_cp;
using doorkit::testing::ScreenReads;
using games::GameSlot;
using testing::Bytes;
using testing::kThreePlayers;
using testing::Player;
using testing::SlotOf;

constexpr int kGame = 7;

// A game's four files, its record holding `slots`.
void WriteGame(SysopInstallation& install, int number, const std::vector<GameSlot>& slots) {
  const games::GameFiles files = games::FilesOf(number);
  install.files().WriteFile(files.log, "Fahrtenbuch\r\n");
  install.files().WriteFile(files.msg, "Messagebuch\r\n");
  install.files().WriteFile(files.tim, " ");
  install.files().WriteFile(files.dat, Bytes(slots));
}

std::string Record(SysopInstallation& install) { return install.files().ReadFile(games::FilesOf(kGame).dat); }

bool AtOverview(Caller& c) { return c.WaitFor("<", 19, 48); }

// The editor started, game `number` opened, slot `slot` chosen.
std::unique_ptr<Caller> OpenSlot(const SysopInstallation& install, int number, int slot) {
  auto c = install.Start();
  EXPECT_TRUE(AtOverview(*c)) << c->screen().Dump();
  c->Type(std::to_string(number) + "\r");
  EXPECT_TRUE(c->WaitFor("<  >", 24, 70));
  c->Type(std::to_string(slot) + "\r");
  return c;
}

// Back at the overview, the sysop leaves with game number 0.
void End(Caller& c) {
  ASSERT_TRUE(AtOverview(c)) << c.screen().Dump();
  c.Type("0\r");
  EXPECT_TRUE(c.WaitForPassing("Dieses Spiel gibt es nicht ! ", 22, 11)) << c.screen().Dump();
  EXPECT_TRUE(c.WaitFor("Utility VEMOEDIT beendet", 20, 2)) << c.screen().Dump();
  EXPECT_TRUE(ScreenReads(c.screen(), 2, 2, "Utility VEMOEDIT zum Editieren von Vemo Fang Spielen"));
  EXPECT_EQ(c.WaitExit(), 0);
}

TEST(GameEditor, OverviewListsTheGamesTwentyToARowThenEndsAtGameZero) {
  std::vector<int> all(80);
  for (int n = 1; n <= 80; ++n) all[static_cast<size_t>(n - 1)] = n;
  struct Case {
    std::vector<int> games;
    std::vector<std::tuple<int, int, std::string>> cells;  // column, row, text
    int marker_column, marker_row;
  };
  const Case cases[] = {
      {{}, {}, 17, 6},
      {{1, 2, 5}, {{17, 6, "1  2  5  "}}, 26, 6},
      {all, {{17, 6, "1  2  3"}, {71, 6, "19 20 "}, {17, 7, "21 22"}, {74, 9, "80 "}}, 77, 9},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.games.size());
    SysopInstallation install("vemoedit");
    for (int n : test.games) WriteGame(install, n, {Player(1, "Otto Wal", 11)});
    auto c = install.Start();
    ASSERT_TRUE(AtOverview(*c)) << c->screen().Dump();
    const doorkit::Screen& screen = c->screen();
    EXPECT_TRUE(ScreenReads(screen, 2, 2, "Utility VEMOEDIT zum Editieren von Vemo Fang Spielen"));
    EXPECT_TRUE(ScreenReads(screen, 4, 2, "Checking for existing Games"));
    EXPECT_EQ(screen.At(2, 4).attr, 0x0A);  // light green now, no longer blinking
    for (const auto& [column, row, text] : test.cells) {
      EXPECT_TRUE(ScreenReads(screen, row, column, text));
      EXPECT_EQ(screen.At(column, row).attr, 0x0E);
    }
    EXPECT_TRUE(ScreenReads(screen, test.marker_row, test.marker_column, "\xFE"));
    EXPECT_EQ(screen.At(test.marker_column, test.marker_row).attr, 0x0A);
    EXPECT_TRUE(ScreenReads(screen, 19, 10, "Gegen sie Nummer des Spieles ein : >  <"));
    EXPECT_TRUE(ScreenReads(screen, 20, 10, "Eingabe 0 fuer ENDE"));
    EXPECT_EQ(screen.At(45, 19).attr, 0x8C);  // light red, blinking
    End(*c);
  }
}

TEST(GameEditor, EditsOneSlotOfAGameBeingFilledAndKeepsItsThreeRecords) {
  SysopInstallation install("vemoedit");
  WriteGame(install, kGame, kThreePlayers);
  const std::string before = Record(install);
  auto c = OpenSlot(install, kGame, 2);
  // The two halves: labels, and the values of each slot in its column.
  ASSERT_TRUE(c->WaitFor("Spiel Nr.: 0007", 1, 1));
  const doorkit::Screen& screen = c->screen();
  const char* labels[] = {"Name  :", "Nr.   :", "ZugNr.:", "Ort Nr:", "Stadt :",
                          "Flug  :", "Bahn  :", "Bus   :", "Schiff:", "Punkte:"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(ScreenReads(screen, 2 + i, 1, labels[i]));
    EXPECT_TRUE(ScreenReads(screen, 13 + i, 1, labels[i]));
  }
  EXPECT_TRUE(ScreenReads(screen, 2, 8, "Otto Wal"));
  EXPECT_TRUE(ScreenReads(screen, 6, 8, "Lübeck"_cp));
  EXPECT_TRUE(ScreenReads(screen, 7, 32, "150"));
  EXPECT_TRUE(ScreenReads(screen, 11, 56, std::to_string(kThreePlayers[2].score)));
  EXPECT_EQ(screen.At(8, 2).attr, 0x0E);
  EXPECT_TRUE(ScreenReads(screen, 14, 32, "5 "));  // a slot the game does not hold yet
  EXPECT_TRUE(ScreenReads(screen, 23, 1, "Geben Sie Nr. des Spielers ein, den sie editieren wollen"));
  EXPECT_TRUE(ScreenReads(screen, 24, 1, "Bedenke !! Name nur GROSS BUCHSTABEN ..sonst nur Zahlen"));

  // Lower-case keys are refused; the first capital replaces the old name.
  c->Type("xNEUy MANN");
  ASSERT_TRUE(c->WaitFor("NEU MANN ", 2, 32)) << c->screen().Dump();
  EXPECT_EQ(screen.At(32, 2).attr, 0x0C);
  // Move 26 and town 189 are the highest accepted; the plane tickets, left
  // alone, keep a count wider than their field; the score is stored as typed.
  c->Type("\r26\r189\r\r2\r3\r4\r9999\r");
  End(*c);

  const std::string after = Record(install);
  ASSERT_EQ(after.size(), 3 * games::kSlotSize);
  EXPECT_EQ(after.substr(0, 34), before.substr(0, 34));
  EXPECT_EQ(after.substr(68), before.substr(68));
  GameSlot expected = Player(2, "NEU MANN", 189, {150, 2, 3, 4});
  expected.move = 26;
  expected.score = 9999;
  EXPECT_EQ(SlotOf(after, 2), expected);
}

TEST(GameEditor, RefusedEntriesSaveNothing) {
  struct Case {
    std::string keys;  // the slot, then its fields
    int row, column;
    std::string line;
  };
  const Case cases[] = {
      {"7\r", 1, 1, "Falsche Eingabe....und tschuess"},
      {"1\rNEU\r27\r", 24, 1, "ZugNr. darf nicht groesser 26 sein                             "},
      {"1\rNEU\r\r190\r", 24, 1, "ORT Nr. darf nicht groesser 189 sein                           "},
      {"1\rNEU\r\r0\r", 24, 1, "ORT Nr. darf nicht kleiner 1 sein                              "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.line);
    SysopInstallation install("vemoedit");
    WriteGame(install, kGame, kThreePlayers);
    const std::string before = Record(install);
    auto c = install.Start();
    ASSERT_TRUE(AtOverview(*c)) << c->screen().Dump();
    c->Type("7\r");
    ASSERT_TRUE(c->WaitFor("<  >", 24, 70));
    c->Type(test.keys);
    EXPECT_TRUE(c->WaitForPassing(test.line, test.row, test.column)) << c->screen().Dump();
    End(*c);
    EXPECT_EQ(Record(install), before);
  }
}

// Enters pressed once too often while a message stands (a refusal, a wrong
// slot, a game that is not there, the closing "fertisch") are thrown away:
// the next prompt still waits, and game 7 opens when asked for.
TEST(GameEditor, KeysTypedDuringAMessageAnswerNoPrompt) {
  struct Case {
    const char* message;
    std::string game_keys, slot_keys;  // slot_keys empty: the game number alone
  };
  const Case cases[] = {
      {"refusal", "7\r", "1\rNEU\r27\r\r\r"},
      {"wrong slot", "7\r", "9\r\r\r"},
      {"no such game", "5\r\r\r", ""},
      {"fertisch", "7\r", "2\r" + std::string(8, '\r') + "\r\r"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    SysopInstallation install("vemoedit");
    WriteGame(install, kGame, kThreePlayers);
    auto c = install.Start();
    // Typed at once, as a fast sysop does: the keys after the one that
    // brings the message arrive while it stands.
    ASSERT_TRUE(c->WaitFor("Eingabe 0 fuer ENDE"));
    c->TypeAhead(test.game_keys);
    if (!test.slot_keys.empty()) {
      ASSERT_TRUE(c->WaitFor("<  >"));
      c->TypeAhead(test.slot_keys);
    }
    ASSERT_TRUE(c->WaitFor("Eingabe 0 fuer ENDE", 20, 10)) << c->screen().Dump();
    ASSERT_TRUE(c->Answer("Eingabe 0 fuer ENDE", "7\r")) << c->screen().Dump();
    ASSERT_TRUE(c->WaitFor("Spiel Nr.: 0007", 1, 1)) << c->screen().Dump();
    ASSERT_TRUE(c->Answer("<  >", "\r")) << c->screen().Dump();
    ASSERT_TRUE(c->Answer("Eingabe 0 fuer ENDE", "0\r")) << c->screen().Dump();
    EXPECT_TRUE(c->WaitFor("Utility VEMOEDIT beendet", 20, 2)) << c->screen().Dump();
    EXPECT_EQ(c->WaitExit(), 0);
    EXPECT_EQ(Record(install), Bytes(kThreePlayers));
  }
}

// A damaged game is shown with what is wrong and written back whole only
// when the sysop answers J.
TEST(GameEditor, ADamagedGameIsWrittenBackWholeWhenTheSysopSaysSo) {
  SysopInstallation install("vemoedit");
  const std::vector<GameSlot> six = {Player(1, "Otto Wal", 11), Player(2, "Eva Hai", 14), Player(3, "Uwe Ast", 17),
                                     Player(4, "Ina Bach", 20), Player(5, "Kai Dorn", 23), Player(6, "Lea Eck", 26)};
  std::string damaged = Bytes(six) + Bytes({Player(7, "Zed Zahn", 29)}) + "xyz";
  damaged[34] = 5;  // slot 2 numbered 5
  WriteGame(install, kGame, six);
  install.files().WriteFile(games::FilesOf(kGame).dat, damaged);
  for (const char* answer : {"n", "j"}) {
    SCOPED_TRACE(answer);
    auto c = install.Start();
    ASSERT_TRUE(c->Answer("Eingabe 0 fuer ENDE", "7\r")) << c->screen().Dump();
    ASSERT_TRUE(c->WaitFor("Spiel ist beschaedigt: 7 Slots, 3 Bytes zu viel, Slot 2 hat Nr. 5", 23, 1))
        << c->screen().Dump();
    EXPECT_TRUE(ScreenReads(c->screen(), 2, 32, "Eva Hai"));  // the slots as they are
    ASSERT_TRUE(c->Answer("Ganz neu schreiben: Slots 1-6, Rest weg (J/N) ?", std::string("\rx") + answer))
        << c->screen().Dump();
    if (*answer == 'j') {
      EXPECT_TRUE(c->WaitForPassing("Spiel ganz neu geschrieben: 6 Slots", 24, 1)) << c->screen().Dump();
    }
    ASSERT_TRUE(c->Answer("Eingabe 0 fuer ENDE", "0\r")) << c->screen().Dump();
    EXPECT_EQ(c->WaitExit(), 0);
    EXPECT_EQ(Record(install), *answer == 'j' ? Bytes(six) : damaged);
  }
}

// A name's length byte beyond 24: J ends the name at its first NUL, and
// its player finds his game again in his list.
TEST(GameEditor, APlayerWhoseNameWasTooLongFindsHisGameAfterJ) {
  SysopInstallation install("vemoedit");
  const std::vector<GameSlot> three = {Player(1, "Otto Wal", 11), Player(2, "Eva Hai", 14), Player(3, "Uwe Ast", 17)};
  std::string damaged = Bytes(three);
  damaged[2 * games::kSlotSize + games::kSlotNameLengthAt] = 30;  // "Uwe Ast", then NULs, as 30 characters
  WriteGame(install, kGame, three);
  install.files().WriteFile(games::FilesOf(kGame).dat, damaged);
  auto c = install.Start();
  ASSERT_TRUE(c->Answer("Eingabe 0 fuer ENDE", "7\r")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Ganz neu schreiben: Slots 1-3, Rest weg (J/N) ?", "j")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Eingabe 0 fuer ENDE", "0\r")) << c->screen().Dump();
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_EQ(Record(install), Bytes(three));
  install.CallDoor("Uwe", "Ast", [](Caller& door) {
    // The main screen's list of his games holds game 7.
    int row = 0;
    for (int r = 1; r <= doorkit::Screen::kRows && row == 0; ++r)
      if (door.screen().RowText(r).starts_with(" Deine Spiele")) row = r;
    ASSERT_NE(row, 0) << door.screen().Dump();
    EXPECT_NE(door.screen().RowText(row).find("\xB3" "7"), std::string::npos) << door.screen().Dump();
  });
}

TEST(GameEditor, AJoinByADoorWhileTheSysopTypesIsKept) {
  SysopInstallation install("vemoedit");
  WriteGame(install, kGame, kThreePlayers);
  auto c = OpenSlot(install, kGame, 2);
  c->Type("NEU\r\r\r\r\r\r\r");  // every field but the score
  ASSERT_TRUE(c->WaitReady());
  install.CallDoor("Ina", "Bach", [](Caller& door) {
    door.Type("m");
    ASSERT_TRUE(door.WaitFor("<", 19, 48));
    door.Type("7\r");
    ASSERT_TRUE(door.WaitFor("Ina Bach, du bist Spieler Nr.4 in diesem Game", 22, 11));
    door.Type("x");
  });
  ASSERT_EQ(Record(install).size(), 4 * games::kSlotSize);
  c->Type("\r");
  End(*c);

  const std::string after = Record(install);
  ASSERT_EQ(after.size(), 4 * games::kSlotSize);
  EXPECT_EQ(SlotOf(after, 1), kThreePlayers[0]);
  EXPECT_EQ(SlotOf(after, 2).name, "NEU");
  EXPECT_EQ(SlotOf(after, 3), kThreePlayers[2]);
  EXPECT_EQ(SlotOf(after, 4).name, "Ina Bach");
}

TEST(GameEditor, AMoveSavedMeanwhileIsKeptOrTheEditIsRefused) {
  const std::vector<GameSlot> six = {Player(1, "Otto Wal", 11), Player(2, "Eva Hai", 14), Player(3, "Uwe Ast", 17),
                                     Player(4, "Ina Bach", 20), Player(5, "Kai Dorn", 23), Player(6, "Lea Eck", 26)};
  for (int moved : {1, 3}) {
    SCOPED_TRACE(moved);
    SysopInstallation install("vemoedit");
    WriteGame(install, kGame, six);
    auto c = OpenSlot(install, kGame, 3);
    c->Type("NEU\r\r\r\r\r\r\r");
    ASSERT_TRUE(c->WaitReady());
    // Another node saves a move of slot `moved` the way the door does.
    install.InOtherProcess([moved] {
      auto game = games::LockedGame::Open(kGame);
      if (!game) throw std::runtime_error("no game");
      game->game().Slot(moved).move = 1;
      game->game().Slot(moved).town = 30;
      game->Save();
    });
    const std::string saved_by_node = Record(install);
    c->Type("\r");
    if (moved == 3) {
      EXPECT_TRUE(c->WaitForPassing("Spiel wurde inzwischen geaendert - bitte neu laden", 24, 1)) << c->screen().Dump();
      End(*c);
      EXPECT_EQ(Record(install), saved_by_node);
    } else {
      End(*c);
      const std::string after = Record(install);
      EXPECT_EQ(after.substr(0, 68), saved_by_node.substr(0, 68));
      EXPECT_EQ(SlotOf(after, 1).town, 30);
      EXPECT_EQ(SlotOf(after, 3).name, "NEU");
      EXPECT_EQ(after.substr(102), saved_by_node.substr(102));
    }
  }
}

TEST(GameEditor, ASaveThatFailsIsToldAndKeepsTheOldRecord) {
  SysopInstallation install("vemoedit");
  WriteGame(install, kGame, kThreePlayers);
  const std::string before = Record(install);
  // The record's 102 bytes do not fit: the rewrite fails as on a full disk.
  auto c = install.Start(80, 25, 100);
  ASSERT_TRUE(AtOverview(*c)) << c->screen().Dump();
  c->Type("7\r");
  ASSERT_TRUE(c->WaitFor("<  >", 24, 70));
  c->Type("2\rNEU\r\r\r\r\r\r\r\r");
  EXPECT_TRUE(c->WaitForPassing("Speichern fehlgeschlagen - GAME0007.DAT bleibt unveraendert", 24, 1))
      << c->screen().Dump();
  End(*c);
  EXPECT_EQ(Record(install), before);
  for (const auto& entry : std::filesystem::directory_iterator(install.dir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// ---- the sysop's terminal ---------------------------------------------------

TEST(SysopTerminal, RefusedWithoutATerminalOrOnASmallOne) {
  SysopInstallation install("vemoedit");
  const std::string command = "cd '" + install.dir() + "' && ./vemoedit </dev/null >/dev/null 2>refusal.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(install.files().ReadFile("refusal.txt"),
            "VEMOEDIT läuft nur an einem Terminal: die Standardeingabe ist keins.\n");

  auto c = install.Start(70, 20);
  EXPECT_EQ(c->WaitExit(), 1);
  EXPECT_NE(c->output().find("VEMOEDIT braucht ein Terminal von mindestens 80 x 25 Zeichen; dieses hat 70 x 20."),
            std::string::npos)
      << c->output();
}

TEST(SysopTerminal, GivenBackAsItWasAtEveryEnd) {
  struct Case {
    const char* how;
    int signal;  // 0: the sysop ends with game number 0
    const char* exit;
  };
  const Case cases[] = {{"game number 0", 0, "EXIT 0"},
                        {"SIGTERM", SIGTERM, "EXIT 0"},
                        {"SIGHUP", SIGHUP, "EXIT 0"},
                        {"SIGINT", SIGINT, "EXIT 130"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.how);
    SysopInstallation install("vemoedit");
    // A shell starts the editor on its terminal and looks at the terminal's
    // settings once the editor has ended.
    const std::string script =
        "sh -c 'echo $$ > editor.pid; exec ./vemoedit --no-pause'\n"
        "echo \"EXIT $?\"\n"
        "if stty -a | grep -Eq -- '(^| )-(icanon|echo)( |;|$)'; then echo TERMINAL RAW; else echo TERMINAL COOKED; fi\n";
    auto c = Caller::Start({.program = "/bin/sh", .args = {"-c", script}, .cwd = install.dir(), .local_console = true});
    // The editor's wait signal comes through the shell that started it.
    ASSERT_TRUE(c->WaitFor("<", 19, 48)) << c->screen().Dump();
    if (test.signal == 0) {
      c->Type("0\r");
    } else {
      pid_t editor = std::atoi(install.files().ReadFile("editor.pid").c_str());
      ASSERT_GT(editor, 0);
      kill(editor, test.signal);
    }
    EXPECT_EQ(c->WaitExit(), 0);
    EXPECT_NE(c->output().find(test.exit), std::string::npos) << c->output();
    EXPECT_NE(c->output().find("TERMINAL COOKED"), std::string::npos) << c->output();
  }
}

// A slot nobody has joined is not edited (it would add players to the
// game); and keys typed while "fertisch" stands answer the next prompt, but
// the Enters pressed once too often.
TEST(GameEditor, AFreeSlotIsRefusedAndTypedAheadKeysAfterAnEditAreKept) {
  SysopInstallation install("vemoedit");
  WriteGame(install, kGame, kThreePlayers);
  const std::string before = Record(install);
  auto c = OpenSlot(install, kGame, 5);
  ASSERT_TRUE(c->WaitForPassing("Slot 5 ist noch frei - das Spiel hat 3 Spieler", 24, 1)) << c->screen().Dump();
  ASSERT_TRUE(AtOverview(*c)) << c->screen().Dump();
  EXPECT_EQ(Record(install), before);
  c->Type(std::to_string(kGame) + "\r");
  ASSERT_TRUE(c->WaitFor("<  >", 24, 70));
  c->TypeAhead("2\r" + std::string(8, '\r') + "\r\r0\r");  // the edit, two Enters too many, then the end
  EXPECT_TRUE(c->WaitFor("Utility VEMOEDIT beendet", 20, 2)) << c->screen().Dump();
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_EQ(Record(install), before);
}

}  // namespace
}  // namespace edit
