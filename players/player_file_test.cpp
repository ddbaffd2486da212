// The player file: statistics arithmetic, the game-end update on disk and
// the start-up scan as the caller sees it.
#include "players/player_file.h"
#include "players/player_file_view.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "players/test_support.h"

namespace players {
namespace {

using players::testing::InTempDir;
using players::testing::Player;

// One row of the parameter table: the scores are applied in this order to a fresh record, and
// expected is what the record's statistics must then hold.
struct StatsCase {
  std::vector<int16_t> scores;
  RoleStats expected;  // games, sum, highest, lowest, average
};

// Holds no state of its own, so each StatsCase runs as a separate test on records it builds
// itself.
class StatisticsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatisticsTest, GamesAddUpWithTruncatedAverage) {
  // Both roles run through the same case, each on a new record, since ApplyGameResult picks the
  // block to change through StatsFor.
  for (Role role : {Role::kMrX, Role::kDetective}) {
    std::vector<PlayerRecord> records{Player(1, "Hans Meier")};
    for (int16_t s : GetParam().scores) ApplyGameResult(records, "Hans Meier", s, role);
    EXPECT_EQ(StatsFor(records[0], role), GetParam().expected);
    // The other role's block must stay all zero: a game counts only for the role it was played in.
    EXPECT_EQ(StatsFor(records[0], role == Role::kMrX ? Role::kDetective : Role::kMrX), RoleStats{});
  }
}

// A first score replaces highest and lowest instead of being compared with their zeros, so a lone
// -300 gives a highest of -300. The averages are integer divisions of the running sum: 199 / 3 is
// 66, and 32767 with -32768 sums to -1, which over 2 games gives 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, StatisticsTest,
    ::testing::Values(StatsCase{{-300}, {1, -300, -300, -300, -300}},
                      StatsCase{{-300, 500}, {2, 200, 500, -300, 100}},
                      StatsCase{{-300, 500, -1}, {3, 199, 500, -300, 66}},
                      StatsCase{{-3, -4}, {2, -7, -3, -4, -3}},  // -7 / 2 truncates toward zero
                      StatsCase{{32767, -32768}, {2, -1, 32767, -32768, 0}},
                      StatsCase{{0, 0, 0}, {3, 0, 0, 0, 0}}));

// Record 4 has an empty name, so plain equality would match it with an empty slot name; the early
// return in ApplyGameResult prevents that.
TEST(ApplyGameResultTest, MatchesEveryRecordOfTheNameExactly) {
  std::vector<PlayerRecord> records{Player(1, "Hans Meier"), Player(2, "hans meier"),
                                    Player(3, "Hans Meier"), Player(4, "")};
  EXPECT_TRUE(ApplyGameResult(records, "Hans Meier", 100, Role::kDetective));
  EXPECT_EQ(records[0].detective.games, 1);
  EXPECT_EQ(records[1].detective.games, 0);  // case counts
  EXPECT_EQ(records[2].detective.games, 1);  // duplicates are both updated
  EXPECT_FALSE(ApplyGameResult(records, "", 100, Role::kMrX));  // empty matches nothing
  EXPECT_EQ(records[3].mrx.games, 0);
  EXPECT_FALSE(ApplyGameResult(records, "Nobody", 100, Role::kMrX));
}

class PlayerFileTest : public InTempDir {
 protected:
  // Writes the records directly, without the lock or the log-on code, so a test starts from
  // exactly these bytes.
  static void WritePlayers(const std::vector<PlayerRecord>& records) {
    WriteFile("PLAYERS.DAT", SerializePlayerFile(records));
  }
  // Parses what is on disk, so the checks see the stored result and not what the code under test
  // returned.
  static std::vector<PlayerRecord> ReadPlayers() { return ParsePlayerFile(ReadFile("PLAYERS.DAT")); }
};

TEST_F(PlayerFileTest, UpdateCountsSlotOneAsMrXAndTheRestAsDetectives) {
  WritePlayers({Player(1, "X"), Player(2, "D1"), Player(3, "D2"), Player(4, "Other")});
  // X sits in slots 1 and 4, so one record gains a Mr. X game of -700 and a detective game of 50.
  // Nobody has no record and gets none: UpdateStatistics changes existing records but never
  // appends one, hence still four below.
  UpdateStatistics({{{"X", -700}, {"D1", 1750}, {"D2", 900}, {"X", 50}, {"Nobody", 5}, {"", 0}}});
  auto r = ReadPlayers();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].mrx, (RoleStats{1, -700, -700, -700, -700}));
  EXPECT_EQ(r[0].detective, (RoleStats{1, 50, 50, 50, 50}));  // also a detective slot
  EXPECT_EQ(r[1].detective, (RoleStats{1, 1750, 1750, 1750, 1750}));
  EXPECT_EQ(r[2].detective.sum, 900);
  EXPECT_EQ(r[1].mrx, RoleStats{});
  EXPECT_EQ(r[3], Player(4, "Other"));
}

TEST_F(PlayerFileTest, UpdateWithoutAFileCreatesNothing) {
  // UpdateStatistics opens the file with Create::kNo and returns when that fails; only the log-on
  // may create it.
  UpdateStatistics({{{"X", 1}, {"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}});
  EXPECT_FALSE(Exists("PLAYERS.DAT"));
  EXPECT_FALSE(Exists("players.dat"));
}

TEST_F(PlayerFileTest, MoreThanFiveHundredPlayersAreAllKept) {
  std::vector<PlayerRecord> many;
  // Player i lies at index i - 1, so P650 is checked at r[649] and P700 at r[699].
  for (int i = 1; i <= 700; ++i) many.push_back(Player(i, "P" + std::to_string(i)));
  WritePlayers(many);
  // P650 is in slot 1 and counts as Mr. X; P1 and P700 count as detectives. The empty names fill
  // the unused slots.
  UpdateStatistics({{{"P650", 10}, {"P1", 20}, {"P700", 30}, {"", 0}, {"", 0}, {"", 0}}});
  auto r = ReadPlayers();
  ASSERT_EQ(r.size(), 700u);
  EXPECT_EQ(r[649].mrx.sum, 10);
  EXPECT_EQ(r[699].detective.sum, 30);

  doorkit::testing::DoorHarness h;
  PlayerSession session;
  ScanAtStartup(h.door(), "Neu Ling", session);
  // The new record goes to the end, and its number is the old record count plus one: 700 + 1.
  EXPECT_EQ(session.position, 701);
  r = ReadPlayers();
  ASSERT_EQ(r.size(), 701u);
  EXPECT_EQ(r[700].number, 701);
  // The line shows 700 and not 701 because LogOnPlayer takes the count before it appends the new
  // caller.
  EXPECT_EQ(h.screen().Text(10, 10, 50), "NOW Scanning Player Database : 700 players in file");
}

TEST_F(PlayerFileTest, FirstCallerCreatesTheFileAsPlayerOne) {
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  // With no file there, the first open fails with ENOENT and LogOnPlayer opens again with
  // kIfMissing, which is the one case in which it creates the file.
  ScanAtStartup(h.door(), "Hans Meier", session);
  EXPECT_EQ(session.position, 1);
  auto r = ReadPlayers();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], Player(1, "Hans Meier"));
  EXPECT_EQ(ReadFile("PLAYERS.DAT").size(), kPlayerRecordSize);
  EXPECT_EQ(h.screen().Text(14, 10, 48), "Welcome to VEMO FANG : Hans Meier  NEW PLAYER ! ");
  // At takes the column first, while Text takes the row first: both look at row 14 from column 10
  // here. The low four bits of the attribute are the foreground colour.
  EXPECT_EQ(h.screen().At(10, 14).attr & 0x0F, 14);
  EXPECT_GE(h.clock().slept_ms(), 3000);
}

TEST_F(PlayerFileTest, KnownCallerIsFoundAtHisLastRecordAndNothingIsWritten) {
  // Two records share the name with different game counts, so the checks can tell which one was
  // taken: the search goes on after a match and the last one wins.
  WritePlayers({Player(1, "Hans Meier"), Player(2, "Eva Berg", {3, 30, 20, 0, 10}),
                Player(3, "Eva Berg", {4, 40, 20, 0, 10})});
  std::string before = ReadFile("PLAYERS.DAT");
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  ScanAtStartup(h.door(), "Eva Berg", session);
  EXPECT_EQ(session.position, 3);
  EXPECT_EQ(session.logon_record.mrx.games, 4);
  // A known caller must leave the file byte for byte as it was, as LogOnPlayer rewrites it only to
  // append a record.
  EXPECT_EQ(ReadFile("PLAYERS.DAT"), before);
  EXPECT_EQ(h.screen().Text(10, 10, 48), "NOW Scanning Player Database : 3 players in file");
  // The text before the count is 31 characters long and starts at column 10, so the first digit is
  // at column 41.
  EXPECT_EQ(h.screen().At(41, 10).attr & 0x0F, 12);  // the count
  EXPECT_EQ(h.screen().Text(14, 10, 10), std::string(10, ' '));  // no welcome line
}

TEST_F(PlayerFileTest, CallerDifferingOnlyInCaseIsANewPlayer) {
  WritePlayers({Player(1, "hans meier")});
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  ScanAtStartup(h.door(), "Hans Meier", session);
  auto r = ReadPlayers();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], Player(2, "Hans Meier"));
  EXPECT_EQ(session.position, 2);
  // The sysop learns of the twin; a name that is merely like none is no news.
  EXPECT_NE(h.Log().find("New player \"Hans Meier\" looks like the player \"hans meier\""), std::string::npos)
      << h.Log();
  // A second harness has its own log, so the line about Hans Meier above cannot satisfy or spoil
  // the searches below.
  doorkit::testing::DoorHarness other;
  // The trailing blank matters: the two Karl names become equal only once the blanks at the ends
  // are dropped and the letters are in capitals.
  ScanAtStartup(other.door(), "KARL KLAMMER ", session);
  ScanAtStartup(other.door(), "Karl Klammer", session);
  // Whole keys are compared, so a name that merely begins like Hans Meier is no look-alike.
  ScanAtStartup(other.door(), "Hans Meierle", session);
  const std::string log = other.Log();
  EXPECT_NE(log.find("\"Karl Klammer\" looks like the player \"KARL KLAMMER \""), std::string::npos) << log;
  EXPECT_EQ(log.find("Meierle"), std::string::npos) << log;
}

TEST_F(PlayerFileTest, FileNameMatchesInAnyCase) {
  WriteFile("players.dat", SerializePlayerFile({Player(1, "Eva Berg")}));
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  ScanAtStartup(h.door(), "Hans Meier", session);
  // On a file system that ignores case both names exist but are one file, so the test fails only
  // if they are two different files.
  EXPECT_FALSE(Exists("PLAYERS.DAT") && Exists("players.dat") &&
               !std::filesystem::equivalent("PLAYERS.DAT", "players.dat"));
  EXPECT_EQ(ParsePlayerFile(ReadFile("players.dat")).size(), 2u);
}

TEST_F(PlayerFileTest, TrailingPartialRecordIsDroppedWhenACallerIsAdded) {
  // Four bytes are no whole record. The parser yields whole records only, and the rewrite writes
  // just those, so the tail disappears with the first added player.
  WriteFile("PLAYERS.DAT", SerializePlayerFile({Player(1, "Eva Berg")}) + "torn");
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  ScanAtStartup(h.door(), "Hans Meier", session);
  EXPECT_EQ(ReadFile("PLAYERS.DAT"), SerializePlayerFile({Player(1, "Eva Berg"), Player(2, "Hans Meier")}));
}

// A player file with more records than a start scans (here 1 GB, sparse)
// is neither read nor changed: the caller is told, the log says why, the
// call ends; a game's end leaves it alone too.
TEST_F(PlayerFileTest, PlayerFileTooLargeToScanIsLeftAsItIs) {
  // truncate does not create a file, so an empty one has to be there first.
  WriteFile("PLAYERS.DAT", "");
  ASSERT_EQ(::truncate("PLAYERS.DAT", 1 << 30), 0);
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  try {
    ScanAtStartup(h.door(), "Hans Meier", session);
    FAIL() << "the scan went on";
  } catch (const doorkit::EndProgram& e) {
    EXPECT_EQ(e.exit_code(), 0);
    // The count is the file size, 1073741824 bytes, divided by the record size with the remainder
    // dropped.
    EXPECT_EQ(e.reason(), "PLAYERS.DAT holds 16025997 records, more than the 100000 a start scans: not read, left "
                          "as it is; call ended");
  }
  EXPECT_EQ(h.screen().Text(10, 10, 60), "Die Spielerdatei PLAYERS.DAT ist zu gross - Informiere Sysop");
  UpdateStatistics({{{"Hans Meier", 1}, {"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}}});
  // UpdateStatistics returns on the same size check as the log-on, before any rewrite.
  EXPECT_EQ(std::filesystem::file_size("PLAYERS.DAT"), 1u << 30);

  // At the limit it is read as ever.
  std::vector<PlayerRecord> many(kMaxPlayerRecords);
  // The limit itself is allowed, since PlayerFileTooLarge compares with "greater than". The
  // numbers wrap beyond 32767 in the cast, which does not matter here because the search goes by
  // name.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = Player(static_cast<int16_t>(i + 1), "P");
  WritePlayers(many);
  EXPECT_EQ(LogOnPlayer("P").outcome, LogOn::Outcome::kFound);
}

// A player file that is there but no plain file (here a directory; a link
// the same) is never created anew over it: the caller is told, the sysop
// finds a line in the log, and the call ends.
TEST_F(PlayerFileTest, PlayerFileThatIsNoPlainFileEndsTheCallWithoutWipingIt) {
  // A directory stands in for every name that is no plain file, and it is easy to check afterwards
  // that it was not replaced.
  std::filesystem::create_directory("PLAYERS.DAT");
  doorkit::testing::DoorHarness h;
  PlayerSession session;
  try {
    ScanAtStartup(h.door(), "Hans Meier", session);
    FAIL() << "the scan went on";
  } catch (const doorkit::EndProgram& e) {
    EXPECT_EQ(e.exit_code(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory("PLAYERS.DAT"));
  // \x94 is the o umlaut in code page 437, the encoding in which the screen text is compared.
  EXPECT_EQ(h.screen().Text(10, 10, 64), "Datei PLAYERS.DAT ist keine gew\x94hnliche Datei - Informiere Sysop");
  EXPECT_NE(h.Log().find("PLAYERS.DAT is a symbolic link or no plain file (a directory): refused"), std::string::npos)
      << h.Log();
}

}  // namespace
}  // namespace players
