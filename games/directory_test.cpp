/*
 * Checks game numbering, the overview on the main screen, opening a game by number and the counts
 * of a listing against records lying in the working directory. The tests put records there with
 * WriteGame or WriteFile, call the code with the harness's door, then compare characters, colours
 * and counts. Screen positions and colours are written as plain numbers, so moving a field of the
 * main screen means changing them here too. Read failures are staged with FailReadsOf objects,
 * whose effect is tied to their scope.
 */
#include "games/directory.h"
#include "games/directory_view.h"

#include <gtest/gtest.h>

#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/fakes.h"
#include "games/test_support.h"

namespace games {
namespace {

using doorkit::operator""_cp;
using testing::WriteGame;

// Builds an attribute byte: foreground in the low four bits, background from bit 4, blinking in
// bit 7. Attr(6, 7, true) is 0x06 | 0x70 | 0x80 = 0xF6.
constexpr unsigned char Attr(int fg, int bg, bool blink = false) {
  return static_cast<unsigned char>(fg | (bg << 4) | (blink ? 0x80 : 0));
}

const std::string kMe = "Hans Meier";

// Names for a full game. `me_at` is a slot number counted from 1, and 0 leaves the caller out;
// Six("X", 3) replaces "D3". To make the caller Mr. X, pass kMe as `mr_x`.
std::vector<std::string> Six(const std::string& mr_x = "X", int me_at = 0) {
  std::vector<std::string> names = {mr_x, "D2", "D3", "D4", "D5", "D6"};
  if (me_at) names[static_cast<std::size_t>(me_at - 1)] = kMe;
  return names;
}

// GoogleTest builds a new fixture for each test, so screen and clock start afresh there, but
// several drawings within one test land on the same screen.
class Directory : public testing::InTempDir {
 protected:
  doorkit::testing::DoorHarness h;
  const doorkit::Screen& screen() { return h.screen(); }
  /// The number written at column, row (one or two digits).
  std::string At(int column, int row, int len = 2) { return screen().Text(row, column, len); }
  // Column comes first here and in At(), while Screen::Text() takes the row first.
  unsigned char AttrAt(int column, int row) { return screen().At(column, row).attr; }
};

TEST_F(Directory, NewGameNumberIsLowestFree) {
  EXPECT_EQ(NewGameNumber(), 1);
  for (int n : {1, 2, 4}) WriteGame(n, {"X"});
  EXPECT_EQ(NewGameNumber(), 3);
  // Even an empty file takes its number, because numbering looks at names and not at contents.
  // With 3 filled and 4 already in use, 5 is next.
  WriteFile("game0003.dat", "");  // any case of the name counts
  EXPECT_EQ(NewGameNumber(), 5);
  for (int n = 1; n <= 80; ++n) WriteGame(n, {"X"});
  EXPECT_EQ(NewGameNumber(), 81);
}

// With no game the write position never leaves column 17, row 6, so the marker is drawn over
// itself there for every number.
TEST_F(Directory, NoGameShowsOnlyTheMarker) {
  ListingResults r = DrawGameList(h.door(), kMe);
  EXPECT_EQ(screen().Text(6, 17, 2), "■ "_cp);
  EXPECT_EQ(AttrAt(17, 6), Attr(10, 7));
  EXPECT_EQ(r.games_listed, 0);
  EXPECT_EQ(r.callers_games, 0);
  EXPECT_EQ(r.callers_games_as_mr_x, 0);
}

TEST_F(Directory, AllGamesWrapAfterTwentyPerRow) {
  for (int n = 1; n <= 21; ++n) WriteGame(n, Six());
  ListingResults r = DrawGameList(h.door(), kMe);
  EXPECT_EQ(At(17, 6, 1), "1");
  // The twentieth entry stands at 17 + 19 * 3 = 74; the next step reaches 77, which wraps to
  // column 17 of row 7.
  EXPECT_EQ(At(74, 6), "20");
  EXPECT_EQ(At(17, 7), "21");
  EXPECT_EQ(AttrAt(17, 7), Attr(2, 7));
  EXPECT_EQ(screen().Text(7, 20, 2), "■ "_cp);
  EXPECT_EQ(r.games_listed, 21);
  EXPECT_EQ(r.current_game, 21);

  for (int n = 22; n <= 80; ++n) WriteGame(n, Six());
  r = DrawGameList(h.door(), kMe);
  EXPECT_EQ(At(74, 9), "80");
  // The marker must not cover the second digit of "80". Row 9 is the last of its section, so the
  // position stays at column 77 instead of wrapping.
  EXPECT_EQ(AttrAt(75, 9), Attr(2, 7));
  EXPECT_EQ(screen().Text(9, 77, 2), "■ "_cp);
  EXPECT_EQ(r.games_listed, 80);
}

TEST_F(Directory, GapsLeaveNoHoles) {
  for (int n : {3, 10, 42}) WriteGame(n, Six());
  DrawGameList(h.door(), kMe);
  // Entries follow each other by three columns whatever their numbers: 3 at 17, 10 at 20, 42 at 23
  // and the marker at 26.
  EXPECT_EQ(screen().Text(6, 17, 11), "3  10 42 ■ "_cp);
}

TEST_F(Directory, WaitingGamesByPlayerCount) {
  WriteGame(1, {"A"});
  WriteGame(2, {"A", "B", "C"});
  WriteGame(3, {"A"});
  WriteGame(4, {"A", "B", "C", "D", "E"});
  WriteGame(5, Six());
  DrawGameList(h.door(), kMe);
  // The row is 10 + players - 1: one player gives row 10, three give row 12, five give row 14. The
  // full game 5 must appear in none of them.
  EXPECT_EQ(At(17, 10, 4), "1  3");
  EXPECT_EQ(AttrAt(17, 10), Attr(4, 7));
  EXPECT_EQ(At(17, 12, 1), "2");
  EXPECT_EQ(At(17, 14, 1), "4");
  for (int row = 10; row <= 14; ++row) EXPECT_EQ(screen().Text(row, 17, 60).find('5'), std::string::npos);
}

TEST_F(Directory, CallersGamesColours) {
  // Mr. X at move 3, the caller a detective at move 2: his move, blinking.
  WriteGame(1, Six("X", 3), {3, 3, 2, 3, 3, 3});
  // All at 4: Mr. X's move, not the detective's.
  WriteGame(2, Six("X", 4), {4});
  // The caller is Mr. X and all detectives have caught up with him, so it is his turn and the
  // number blinks.
  WriteGame(3, Six(kMe), {4});
  // Over: dark grey in the caller's section, black in the finished one.
  WriteGame(4, Six("X", 2), {26});
  // Not the caller's, finished.
  WriteGame(5, Six(), {26});
  // The caller's, still being filled: brown.
  WriteGame(6, {kMe, "D2"});
  ListingResults r = DrawGameList(h.door(), kMe);
  // Game 5 is missing from the caller's section without leaving a gap, so game 6 stands at column
  // 29.
  EXPECT_EQ(screen().Text(15, 17, 15), "1  2  3  4  6  ");
  EXPECT_EQ(AttrAt(17, 15), Attr(6, 7, true));
  EXPECT_EQ(AttrAt(20, 15), Attr(6, 7));
  EXPECT_EQ(AttrAt(23, 15), Attr(6, 7, true));
  EXPECT_EQ(AttrAt(26, 15), Attr(8, 7));
  EXPECT_EQ(AttrAt(29, 15), Attr(6, 7));
  EXPECT_EQ(screen().Text(17, 17, 5), "4  5 ");
  EXPECT_EQ(AttrAt(17, 17), Attr(0, 7));
  EXPECT_EQ(r.games_listed, 6);
  EXPECT_EQ(r.callers_games, 5);
  // Games 3 and 6, where the caller's name is in slot 1.
  EXPECT_EQ(r.callers_games_as_mr_x, 2);
  EXPECT_EQ(r.current_game, 6);
}

// The caller sits in slot 6 of the first game. SlotOf searches all six slots whatever the player
// count, so a name left over from game 1 would make game 2 his as well.
TEST_F(Directory, ASmallGameAfterAFullOneKeepsNoStaleNames) {
  WriteGame(1, Six("X", 6));
  WriteGame(2, {"A", "B"});
  ListingResults r = DrawGameList(h.door(), kMe);
  EXPECT_EQ(r.callers_games, 1);
  EXPECT_EQ(screen().Text(15, 17, 4), "1   ");
}

TEST_F(Directory, AskOpensTheTypedGame) {
  WriteGame(7, {"X", "D2", "D3"});
  h.Type("7\r");
  std::optional<Game> g = AskAndOpenGame(h.door());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->files.digits, "0007");
  EXPECT_EQ(g->player_count, 3);
  EXPECT_EQ(g->Slot(3).name, "D3");
  // The second digit was not typed, so its place still shows the fill character 0xFE.
  EXPECT_EQ(screen().Text(19, 45, 4), ">7■<"_cp);
  EXPECT_EQ(AttrAt(45, 19), Attr(4, 7, true));
  EXPECT_EQ(AttrAt(46, 19), Attr(4, 7));
}

TEST_F(Directory, AskForAMissingGame) {
  // Plain Enter counts as 0. Neither 0 nor 81 gets as far as reading a file: OpenGame checks the
  // range first and keeps its initial ENOENT, which leads to the same message as a missing record.
  for (std::string keys : {"\r", "3\r", "0\r", "81\r"}) {
    if (keys == "81\r") WriteGame(81, {"X"});  // beyond the numbers that name a game
    h.Type(keys);
    EXPECT_FALSE(AskAndOpenGame(h.door())) << keys;
    EXPECT_NE(h.TakeSent().find("Dieses Spiel gibt es nicht ! "), std::string::npos);
    // After the pause the message is painted over with 50 line characters, and the number field
    // gets its two squares back.
    EXPECT_EQ(screen().Text(22, 11, 50), std::string(50, '\xC4'));
    EXPECT_EQ(AttrAt(11, 22), Attr(8, 7));
    EXPECT_EQ(screen().Text(19, 46, 2), "■■"_cp);
    EXPECT_EQ(AttrAt(46, 19), Attr(9, 7));
  }
  // Four refusals with a pause of 1000 ms each.
  EXPECT_GE(h.clock().slept_ms(), 4000);
}

// A record that is there but cannot be read just now (the server of a
// network file system gone, a stale handle) is no game that does not exist.
TEST_F(Directory, AGameThatCannotBeReadNowIsNotCalledMissing) {
  WriteGame(3, {"X", kMe});
  // None of these codes satisfies IsMissing, so OpenGame must take the path of the unreadable
  // record.
  for (int err : {EIO, ESTALE, ENOTCONN, ETIMEDOUT, EAGAIN}) {
    testing::FailReadsOf failing("GAME0003.DAT", err);
    h.Type("3\r");
    EXPECT_FALSE(AskAndOpenGame(h.door())) << err;
    const std::string sent = h.TakeSent();
    EXPECT_NE(sent.find("Spiel 3 kann gerade nicht gelesen werden - bitte sp\x84ter nochmal"), std::string::npos)
        << err;
    EXPECT_EQ(sent.find("gibt es nicht"), std::string::npos) << err;
    EXPECT_EQ(screen().Text(19, 46, 2), "■■"_cp);
  }
  {
    testing::FailReadsOf gone("GAME0003.DAT", ENOENT);  // removed since the look at the directory
    h.Type("3\r");
    EXPECT_FALSE(AskAndOpenGame(h.door()));
    EXPECT_NE(h.TakeSent().find("Dieses Spiel gibt es nicht ! "), std::string::npos);
  }
  // With both kinds of failure out of scope the same record opens, so the refusals left nothing
  // behind.
  h.Type("3\r");
  EXPECT_TRUE(AskAndOpenGame(h.door()));
}

TEST_F(Directory, AListingCountsRecordsThatCannotBeReadNow) {
  WriteGame(1, {kMe});
  WriteGame(2, {"X", kMe});
  testing::FailReadsOf failing("GAME0002.DAT", ESTALE);
  const ListingResults r = CountGames(kMe);
  EXPECT_EQ(r.games_listed, 2);
  // Game 2 has the caller in it too, but its slots are unknown while it cannot be read; it is
  // listed and raises `unreadable` instead.
  EXPECT_EQ(r.callers_games, 1);
  EXPECT_EQ(r.unreadable, 1);
}

}  // namespace
}  // namespace games
