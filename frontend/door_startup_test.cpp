// Start-up and the main menu, in-process on a scripted line.
#include "frontend/door_startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/screen_assert.h"
#include "doorkit/testing/work_dir.h"
#include "screens/display_codes.h"
#include "frontend/main_menu.h"
#include "games/gamerecord.h"
#include "games/journal.h"
#include "players/best_lists.h"
#include "players/player_record.h"
#include "players/results.h"

namespace frontend {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::DoorHarness;
using doorkit::testing::ScreenReads;

// Integer division drops the remainder, so adding 1 first rounds an odd half up: length 5 gives 40
// - 6 / 2 = 37 and length 6 gives 40 - 7 / 2 = 37 as well. Length 80 gives 40 - 81 / 2 = 0, one to
// the left of the first screen column.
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
      {"Box\r\nS\r\nL\r\n", "", "Box"},                                // fewer than seven lines
      {"B\n\n\n\n\n\nKARL KLAMMER\n\n", "KARL KLAMMER", "B"},           // alias, empty last name
      {"B\n\n\n\n\n\n\nKlammer\n", "Klammer", "B"},                      // only a last name
      {"B\n\n\n\n\n\nHans \nMeier\n", "Hans  Meier", "B"},               // blanks as written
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
    Write("vemofang.cf1", "BOXNAME=Konfig-Box\r\nDROPFILE=dorinfo1.def\r\nBBSPATH=" + dir_.string() + "/\r\nMAXGAMES=12\r\n");
    Write("DORINFO1.DEF", "Mailbox Nord\r\nS\r\nL\r\nCOM1\r\n2400\r\n0\r\nErika\r\nMustermann\r\nX\r\n1\r\n");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  void Write(const std::string& name, const std::string& text) { doorkit::testing::WriteFileBytes(dir_ / name, text); }
  std::string ReadBack(const std::string& name) { return doorkit::testing::FileBytes(dir_ / name); }
  doorkit::CallInfo Info() {
    doorkit::CallInfo info = DoorHarness::DefaultInfo();
    info.program_dir = dir_.string() + "/";
    return info;
  }
  doorkit::testing::TempDir temp_{"vemo-startup"};
  const std::filesystem::path& dir_ = temp_.dir();
  std::filesystem::path old_;
};

// The configuration says "Konfig-Box", but the first line of the drop file overwrites it once that
// file has named a caller. MAXGAMES has no counterpart there and stays 12.
TEST_F(DoorInProcess, DropFileReplacesTheBbsNameAndNamesTheCaller) {
  DoorHarness h(Info());
  Call call;
  ReadCallValues(h.door(), call);
  EXPECT_EQ(call.config.boxname, "Mailbox Nord");
  EXPECT_EQ(call.caller_name, "Erika Mustermann");
  EXPECT_EQ(call.max_games, 12);
}

// Where the caller's name comes from: the configured DORINFO file, else
// the kit's DORINFO file, else the kit's DOOR32.SYS (handle, then real
// name); a DORINFO file beside that DOOR32.SYS names an earlier caller. A call with no name found
// never becomes a player: its message stands, the log says why, the call
// ends.
TEST_F(DoorInProcess, TheCallersNameFromTheFirstDropFileThatNamesHim) {
  const std::string dorinfo = "Mailbox Nord\r\nS\r\nL\r\nCOM1\r\n2400\r\n0\r\nErika\r\nMustermann\r\nX\r\n1\r\n";
  const std::string door32 = "2\r\n5\r\n38400\r\nBBS\r\n1\r\nErika Mustermann\r\nErika\r\n10\r\n60\r\n1\r\n1\r\n";
  const std::string stale = "Mailbox Nord\r\nS\r\nL\r\nCOM1\r\n2400\r\n0\r\nOTTO\r\nMEIER\r\nX\r\n1\r\n";
  const std::string door32_real = "2\r\n5\r\n38400\r\nBBS\r\n1\r\nErika Mustermann\r\n\r\n10\r\n60\r\n1\r\n1\r\n";
  struct Case {
    const char* what;
    const char* config;         // vemofang.cf1 after BBSPATH
    const char* kit;            // the kit's drop file (-D): DORINFO1.DEF, DOOR32.SYS or a name not found
    std::string dorinfo_file;   // DORINFO1.DEF's contents; empty: none
    std::string kit_name;       // the kit's name from DOOR32.SYS
    const char* caller;         // empty: the call ends
    const char* line1;          // then row 1 reads this
  } cases[] = {
      {"configured", "DROPFILE=dorinfo1.def\r\n", "", dorinfo, "", "Erika Mustermann", ""},
      {"kit's DORINFO", "", "DORINFO1.DEF", dorinfo, "", "Erika Mustermann", ""},
      {"a stale DORINFO beside DOOR32.SYS", "", "DOOR32.SYS", stale, "Erika", "Erika", ""},
      {"DOOR32.SYS handle", "", "DOOR32.SYS", "", "Erika", "Erika", ""},
      {"configured one missing, the kit's found", "DROPFILE=gone.def\r\n", "DORINFO1.DEF", dorinfo, "",
       "Erika Mustermann", ""},
      {"DORINFO of six lines", "", "DORINFO1.DEF", "B\r\nS\r\nL\r\nC\r\n2400\r\n0\r\n", "", "",
       "Datei :DORINFO1.DEF nennt keinen Anrufer !! "},
      {"configured one missing, nothing else", "DROPFILE=dorinfo1.def\r\n", "", "", "", "",
       "Datei :dorinfo1.def nicht gefunden !! "},
      {"placeholder left unexpanded", "", "{dropFilePath}", "", "", "", "Datei :{dropFilePath} nicht gefunden !! "},
      {"no drop file at all", "", "", "", "", "", "Datei :DORINFO1.DEF nicht gefunden !! "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp and the case before may have left this file; the cases that expect no DORINFO file
    // would otherwise find a caller in it.
    std::filesystem::remove(dir_ / "DORINFO1.DEF");
    Write("vemofang.cf1", "BOXNAME=Konfig-Box\r\nBBSPATH=" + dir_.string() + "/\r\n" + c.config);
    if (!c.dorinfo_file.empty()) Write("DORINFO1.DEF", c.dorinfo_file);
    Write("DOOR32.SYS", c.kit_name.empty() ? door32_real : door32);
    doorkit::CallInfo info = Info();
    const std::string kit = c.kit;
    // The path given and the file found are separate values: FindCaller reads a DORINFO file only
    // through `drop_file`, and uses `drop_file_given` merely to name the culprit in its message.
    // For the six-line DORINFO both are set, so the message says that the file names nobody, not
    // that it is missing.
    info.drop_file_given = kit.empty() ? "" : (dir_ / kit).string();
    const bool kit_found = kit == "DOOR32.SYS" || (kit == "DORINFO1.DEF" && !c.dorinfo_file.empty());
    if (kit_found) info.drop_file = info.drop_file_given;
    info.drop_file_is_dorinfo = kit == "DORINFO1.DEF";
    // FindCaller takes the DOOR32.SYS name from the call information and does not open that file
    // itself, so the name is supplied here.
    info.caller_name = c.kit_name;
    if (kit == "{dropFilePath}") info.drop_file_given = kit;
    DoorHarness h(info);
    Call call;
    if (std::string(c.caller).empty()) {
      EXPECT_THROW(ReadCallValues(h.door(), call), doorkit::EndProgram);
      // The first problem noted wins. A configured file is shown as the configuration spells it,
      // hence "dorinfo1.def" in lower case; "DORINFO1.DEF" is the fallback when neither the
      // configuration nor the kit gave a file.
      EXPECT_TRUE(ScreenReads(h.screen(), 1, 1, c.line1));
      EXPECT_TRUE(ScreenReads(h.screen(), 2, 1, "Bitte Verzeichnis überprüfen! "_cp));
      EXPECT_EQ(h.clock().slept_ms(), 3000);  // the message stands before the host clears it
      EXPECT_NE(h.Log().find("No caller's name in a drop file"), std::string::npos);
    } else {
      ReadCallValues(h.door(), call);
      EXPECT_EQ(call.caller_name, c.caller);
      // Only a DORINFO file that names the caller replaces the configured box name; a name taken
      // from DOOR32.SYS leaves it alone.
      EXPECT_EQ(call.config.boxname, kit == "DOOR32.SYS" ? "Konfig-Box" : "Mailbox Nord");
    }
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
    // The screen holds one CP437 byte per cell, while "ä" takes two bytes in UTF-8. Converting
    // first makes `expected.size()` the number of cells to compare.
    const std::string expected = doorkit::Utf8ToCp437(c.line18);
    EXPECT_EQ(h.screen().Text(18, 2, static_cast<int>(expected.size())), expected);
    // At takes column then row, the reverse of Text. Row 18 has colour 14, set just before the key
    // is read; row 4 keeps the 15 of its own offer.
    EXPECT_EQ(h.screen().At(2, 18).attr, 14);
    EXPECT_EQ(h.screen().At(2, 4).attr, 15);
    EXPECT_EQ(h.clock().slept_ms(), 2000);
    // Only the AVATAR choices write to row 19. This wording belongs to the branch that keeps
    // AVATAR; for a terminal known to lack it, the same keys would end in ".ANS".
    if (c.key >= '3') {
      EXPECT_EQ(h.screen().Text(19, 2, 12), "Gute Wahl - ");
    }
  }
}

TEST_F(DoorInProcess, AsciiChoiceEndsTheCallAfterTwoSeconds) {
  DoorHarness h(Info());
  h.Type("0");
  // Caught by hand because the exit code is checked too, which EXPECT_THROW alone cannot do.
  try {
    ChooseGraphics(h.door());
    FAIL();
  } catch (const doorkit::EndProgram& end) {
    EXPECT_EQ(end.exit_code(), 0);
  }
  EXPECT_EQ(h.clock().slept_ms(), 2000);
  EXPECT_TRUE(ScreenReads(h.screen(), 18, 2, "ASCII wird (noch) nicht unterstuetzt "));
}

// All keys are queued before the call runs and are used up in order, so each must match the
// question that reads it. The goodbye shows the box name from the drop file, not the configured
// one.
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

// A door killed in the middle of a game's end leaves the step in the game's
// journal; the next start completes it, and its results are in the player
// file and both best lists before the main menu, not at some later game's end.
TEST_F(DoorInProcess, AGameEndAKilledDoorLeftHalfDoneIsCountedAtTheNextStart) {
  const char* names[] = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
  games::Game game;
  game.files = games::FilesOf(1);
  game.player_count = 6;
  std::vector<players::PlayerRecord> records;
  std::array<players::SlotResult, 6> results;
  for (int k = 1; k <= 6; ++k) {
    games::GameSlot& s = game.Slot(k);
    s.slot = static_cast<uint8_t>(k);
    s.name = names[k - 1];
    s.move = 26;
    // Scores run from 1010 for slot 1 to 1060 for slot 6; as all differ, a result credited to the
    // wrong player is noticed.
    s.score = static_cast<int16_t>(1000 + 10 * k);
    results[static_cast<std::size_t>(k - 1)] = {names[k - 1], s.score};
    players::PlayerRecord r;
    r.number = static_cast<int16_t>(k);
    r.SetName(names[k - 1]);
    records.push_back(r);
  }
  Write(game.files.dat, std::string(34 * 6, '\0'));  // the record before the step does not matter here
  Write(game.files.log, "GAME\r\n");
  Write(game.files.msg, "MSG\r\n");
  Write(game.files.tim, " ");
  Write("PLAYERS.DAT", players::SerializePlayerFile(records));
  // Both lists must exist beforehand: EnterResultsOfKilledDoors opens them without creating them
  // and skips a missing one, whose notes would then go on waiting.
  Write("VEMOFANG.MYS", std::string(40, '\n'));
  Write("VEMOFANG.DET", std::string(40, '\n'));
  games::GameStep step;
  step.record = games::SlotBytes(game);
  step.logbook = "GAME OVER\r\n";
  step.notes = players::ResultNotes(1, results);
  // Writing the journal without carrying out its step stands for the killed door. In RunDoor,
  // CleanUpAfterKills completes the step, which leaves the result notes, and only then can
  // EnterResultsOfKilledDoors enter them.
  Write(games::JournalName(game.files), games::JournalText(step, {6, 0, 0}));

  DoorHarness h(Info());
  h.Type("1");  // graphics
  h.Type(" ");  // title
  h.Type("Q");
  RunDoor(h.door());

  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    if (entry.path().filename() != doorkit::kDirectoryLockName) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  // The variable may share its name with the namespace: before `::` the language looks up only
  // namespaces and types, so `players::RoleStats` below still works.
  const auto players = players::ParsePlayerFile(ReadBack("PLAYERS.DAT"));
  // ASSERT, not EXPECT, because the loop below indexes the records and must not run on a shorter
  // list.
  ASSERT_EQ(players.size(), 7u);  // the six and the caller
  for (int k = 1; k <= 6; ++k) {
    // Slot 1 played Mr X and the others were detectives, so each result is looked for under its
    // own role. One game each shows that nothing was entered twice.
    const players::RoleStats& stats = k == 1 ? players[0].mrx : players[static_cast<std::size_t>(k - 1)].detective;
    EXPECT_EQ(stats.games, 1) << names[k - 1];
    EXPECT_EQ(stats.sum, 1000 + 10 * k) << names[k - 1];
  }
  // Otto Wal is the only Mr X, with 1010; among the five detectives Lea Eck leads with 1060.
  EXPECT_EQ(players::ParseBestList(ReadBack("VEMOFANG.MYS"))[0], (players::BestListEntry{"Otto Wal", "1010"}));
  EXPECT_EQ(players::ParseBestList(ReadBack("VEMOFANG.DET"))[0], (players::BestListEntry{"Lea Eck", "1060"}));
}

// A limit below 0 refuses every start or join as 0 does, and the caller
// reads what it allows: 0, not the configured -1.
TEST_F(DoorInProcess, LimitsBelowZeroRefuseAsZero) {
  struct Case {
    const char *maxgames, *maxinit, *maxgamesplayer;
    int key;
    std::string_view text;
  } cases[] = {
      {"-5", "3", "3", 'N', "nur 0 aktive Spiele erlaubt!"},
      {"10", "-1", "3", 'N', "Du darfst nur 0 Spiele starten !"},
      {"10", "3", "-2", 'N', "Du darfst nur in 0 Spielen mitspielen !"},
      {"10", "3", "-2", 'M', "Du darfst bloss in 0 Spielen mitspielen !"},
  };
  // Each case puts just one limit below 0, so the text shows which check refused. ReadCallValues
  // is bypassed, which is why the name and the limits are filled in by hand.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DoorHarness h(Info());
    Call call;
    call.caller_name = "Erika Mustermann";
    call.max_games = doorkit::Int16FromText(c.maxgames);
    call.config.maxinit = c.maxinit;
    call.config.maxgamesplayer = c.maxgamesplayer;
    h.Type(" ");
    MenuAction(h.door(), call, c.key);
    EXPECT_TRUE(ScreenReads(h.screen(), 22, 11, c.text));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "GAME0001.DAT"));
  }
}

TEST_F(DoorInProcess, HelpSequenceShowsItsExampleLineAndWaitsForEachPage) {
  DoorHarness h(Info());
  screens::DisplayCodes codes;
  h.door().SetTextFilter(&codes);
  for (int i = 0; i < 6; ++i) h.Type(" ");
  HelpSequence(h.door());
  EXPECT_EQ(h.clock().slept_ms(), 3000);
  h.door().SetTextFilter(nullptr);
}

}  // namespace
}  // namespace frontend

namespace frontend {
namespace {

// The league is offered only where vemoliga.cfg says there is one: then
// the menu names key L and takes it; elsewhere L is no key of the menu.
TEST_F(DoorInProcess, TheMenuOffersTheLeagueOnlyWhereOneIsConfigured) {
  for (bool league : {false, true}) {
    SCOPED_TRACE(league);
    DoorHarness h(Info());
    Call call;
    call.caller_name = "Erika Mustermann";
    call.league = league;
    h.Type("l");
    h.Type(" ");
    h.Type("q");
    MainMenuPass(h.door(), call);
    EXPECT_EQ(h.Showed("L Liga der Boxen"), league);
    EXPECT_EQ(h.Showed("Die Liga ist noch nicht eingetroffen"), league);
    EXPECT_EQ(call.quit, !league) << "without a league, l is passed over and q taken";
  }
}

}  // namespace
}  // namespace frontend
