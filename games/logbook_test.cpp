/*
 * Pins the exact bytes of the logbook and message book lines, since the builders return plain
 * strings that can be compared without a game. Two fixed times feed the date, time and line
 * checks, one with single digits throughout and one with two digits. The last test works on real
 * files in a temporary directory and covers the append.
 */
#include "games/logbook.h"

#include <gtest/gtest.h>

#include "doorkit/terminal/cp437.h"
#include "games/test_support.h"

namespace games {
namespace {

using doorkit::operator""_cp;

// Day, month, hour and minute are all below 10, so a leading zero added anywhere would show.
const doorkit::DateTime kMorning{1994, 3, 5, 6, 9, 5, 0, 0};   // 5.3.1994 9:05
// With two digits in each place, the minute's padding must leave 14:30 as it is.
const doorkit::DateTime kAfternoon{2026, 12, 24, 4, 14, 30, 0, 0};

// Built here rather than taken from RuleLine(), so a wrong length or byte there makes the
// comparisons fail.
std::string R() { return std::string(82, '\xC4'); }

TEST(Logbook, DateAndTime) {
  EXPECT_EQ(DateText(kMorning), "5.3.1994");
  EXPECT_EQ(DateText(kAfternoon), "24.12.2026");
  EXPECT_EQ(TimeText(kMorning, false), "9:5");
  EXPECT_EQ(TimeText(kMorning, true), "9:05");
  EXPECT_EQ(TimeText(kAfternoon, true), "14:30");
  EXPECT_EQ(RuleLine(), R());
  EXPECT_EQ(ShortRuleLine(), std::string(26, '\xC4'));
}

// Every line format, with the two-digit minute only in the start and join lines.
TEST(Logbook, LineFormats) {
  // Each entry pairs a builder's result with the full text expected, line ends included. Expected
  // texts with umlauts pass through _cp as well, because the comparison is on CP437 bytes. The
  // towns' names are pinned too: 11 is Lübeck, 16 Hamburg and 28 Detmold.
  struct Case {
    std::string got, want;
  } cases[] = {
      {GameStartedLines(12, "Otto Wal", kMorning),
       std::string("Fahrtenbuch für Spiel : 12\r\n"_cp) + std::string(26, '\xC4') +
           "\r\nOtto Wal initialisiert Spiel am 5.3.1994 um 9:05 Uhr\r\n"},
      {PlayerJoinsLine("Eva Hai", kMorning), "Eva Hai beschliesst am 5.3.1994 um 9:05 Uhr mitzuspielen\r\n"},
      {PlayBeginsLines(), R() + "\r\nDas Spiel kann beginnen, der Unbekannte muss den ersten Zug machen\r\n" + R() + "\r\n"},
      {DetectiveMoveLine("Eva Hai", kMorning, screens::TicketKind::kTrain, 11),
       std::string("Eva Hai benutzt am 5.3.1994 ein Bahnticket nach Lübeck.\r\n"_cp)},
      {CaptureLines("Eva Hai", "Otto Wal", kMorning, 28),
       "Eva Hai entlarvt den Unbekannten ** Otto Wal **\r\nam 5.3.1994 um 9:5 Uhr in Detmold.\r\n" + R() +
           "\r\nGAME OVER\r\n"},
      {MrXMoveLines(7, kMorning, screens::TicketKind::kShip),
       R() + "\r\nZUG NR. 7 des Unbekannten - Er benutzte am 5.3.1994 ein Schiffticket\r\n" + R() + "\r\n"},
      {GambleLine("Eva Hai"), "Eva Hai versuchte sein Glueck im Gewinnspiel.\r\n"},
      {EscapeLines("Otto Wal", kMorning),
       R() + std::string("\r\nOtto Wal setzt sich in die Südsee ab :-) \r\n"_cp) +
           "Otto Wal gewinnt das Spiel am 5.3.1994 um 9:5 Uhr\r\n"
           "Die Detektive waren unfaehig ihn zu fangen :-(\r\n" +
           R() + "\r\nGAME OVER\r\n"},
      {SurrenderLines("Otto Wal", 16, kMorning),
       R() + std::string("\r\nOtto Wal fährt nach Hamburg.\r\n"_cp) +
           "Otto Wal ergibt sich am 5.3.1994 um 9:5 Uhr in Hamburg.\r\n" + R() + "\r\nGAME OVER\r\n"},
      {MessageBookStartedLines(3), std::string("Messagebuch für Spiel : 3\r\n"_cp) + std::string(26, '\xC4') + "\r\n"},
      {MessageLines("Eva Hai", kAfternoon, "Er ist im Norden"),
       "Eva Hai teilt Euch am 24.12.2026 folgendes mit :\r\nEr ist im Norden\r\n"},
      {MessageLines("Eva Hai", kAfternoon, ""), "Eva Hai teilt Euch am 24.12.2026 folgendes mit :\r\n\r\n"},
      {MissedMoveLine("Eva Hai"), "Eva Hai hat NICHT gezogen !!:-(((\r\n"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every format that differs.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

using LogbookFiles = testing::InTempDir;

// The first append finds no file and must leave none behind. The second asks for the name in
// capitals while the file on disk is in small letters: it must be found, and the new line must
// follow the old one in that same file.
TEST_F(LogbookFiles, AppendNeverCreates) {
  EXPECT_FALSE(AppendGameText("GAME0001.LOG", "x\r\n"));
  EXPECT_FALSE(Exists("GAME0001.LOG"));
  WriteFile("game0001.log", "a\r\n");
  EXPECT_TRUE(AppendGameText("GAME0001.LOG", "b\r\n"));
  EXPECT_EQ(ReadFile("game0001.log"), "a\r\nb\r\n");
}

}  // namespace
}  // namespace games
