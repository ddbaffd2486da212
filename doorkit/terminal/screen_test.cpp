/*
 * Feeds byte strings to Screen and checks the cells, cursor, attribute and pending state that
 * result. The table tests run each case through Fed, which builds a fresh model, so nothing passes
 * from one case to the next. SameScreen compares two models whole and serves the tests that reach
 * one screen by two routes: split against unsplit feeding, and a screen against one made from its
 * own image. SampleInputs and RandomScreenBytes supply bytes for these, and the random generators
 * have fixed seeds.
 */
#include "doorkit/terminal/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "doorkit/terminal/codes.h"

namespace doorkit {
namespace {

// AVATAR is switched before the feed because the setting decides how 0x16 and 0x19 are parsed;
// switched afterwards, they would already stand on the screen as glyphs.
Screen Fed(std::string_view bytes, bool avatar = false) {
  Screen s;
  s.SetAvatar(avatar);
  s.Feed(bytes);
  return s;
}

// Cells, cursor, attribute and pending sequence of two screens agree.
testing::AssertionResult SameScreen(const Screen& a, const Screen& b) {
  // At takes the column before the row, while Text takes the row first. The first cell that
  // differs ends the comparison, with both values and both screens in the message.
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c)
      if (!(a.At(c, r) == b.At(c, r)))
        return testing::AssertionFailure()
               << "cell " << c << "," << r << ": " << int(a.At(c, r).ch) << "/" << int(a.At(c, r).attr) << " vs "
               << int(b.At(c, r).ch) << "/" << int(b.At(c, r).attr) << "\n" << a.Dump() << "---\n" << b.Dump();
  if (a.column() != b.column() || a.row() != b.row())
    return testing::AssertionFailure() << "cursor " << a.column() << "," << a.row() << " vs " << b.column() << ","
                                       << b.row();
  if (a.attribute() != b.attribute())
    return testing::AssertionFailure() << "attribute " << int(a.attribute()) << " vs " << int(b.attribute());
  // InSequence says only whether a code is pending, so two screens halfway through different codes
  // agree here.
  if (a.InSequence() != b.InSequence()) return testing::AssertionFailure() << "pending sequence differs";
  return testing::AssertionSuccess();
}

TEST(ScreenTest, StartsBlankInLightGreyWithCursorHome) {
  Screen s;
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.attribute(), 7);
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  // One step beyond the left, right and bottom edges: each gives a blank cell in attribute 7
  // instead of reading outside the array.
  EXPECT_EQ(s.At(0, 1), (Cell{' ', 7}));
  EXPECT_EQ(s.At(81, 1), (Cell{' ', 7}));
  EXPECT_EQ(s.At(1, 26), (Cell{' ', 7}));
  EXPECT_FALSE(s.InSequence());
}

// ANSI and PC colours number red and blue the other way round, so the model has to swap bits: 34
// becomes 1 and 31 becomes 4. The background sits four bits higher and blink is bit 7: 5;1;33;41
// gives 0x80 + 0x08 + 0x06 + 0x40 = 0xCE. Reverse swaps the two colours but leaves the bright bit
// with the foreground, so 0x1C becomes 0x49.
TEST(ScreenTest, SgrMapsAnsiColoursToPcAttributes) {
  struct Case {
    const char* bytes;
    int attr;
  } cases[] = {
      {"\x1b[34m", 0x01},                 // ANSI blue is PC 1
      {"\x1b[31m", 0x04},                 // ANSI red is PC 4
      {"\x1b[33m", 0x06},                 // brown
      {"\x1b[36m", 0x03},
      {"\x1b[1;34m", 0x09},
      {"\x1b[1m\x1b[32m", 0x0A},          // 3x keeps bright
      {"\x1b[1;32m\x1b[0;32m", 0x02},     // dark after bright needs 0;
      {"\x1b[1;32m\x1b[22m", 0x02},
      {"\x1b[44;37m", 0x17},
      {"\x1b[5;1;33;41m", 0xCE},
      {"\x1b[5m\x1b[25m", 0x07},
      {"\x1b[1;5;31;42m\x1b[m", 0x07},    // no parameter is 0
      {"\x1b[36;45m\x1b[39m", 0x57},
      {"\x1b[36;45m\x1b[49m", 0x03},
      {"\x1b[7m", 0x70},
      {"\x1b[1;31;44m\x1b[7m", 0x49},
      {"\x1b[1;99;31m", 0x0C},            // unknown values are passed over
  };
  for (const auto& c : cases) {
    Screen s = Fed(c.bytes);
    EXPECT_EQ(s.attribute(), c.attr) << testing::PrintToString(std::string(c.bytes));
  }
  // A cell keeps the attribute that was in force when it was written; the later reset does not
  // recolour the A.
  Screen s = Fed("\x1b[1;31mA\x1b[0mB");
  EXPECT_EQ(s.At(1, 1), (Cell{'A', 0x0C}));
  EXPECT_EQ(s.At(2, 1), (Cell{'B', 0x07}));
}

// The expected values are column then row, the reverse of the order in the H code. A missing or
// zero parameter counts as 1. Tab stops lie eight apart at 1, 9, 17 and so on: nine letters leave
// the cursor at column 10, so the tab goes to 17, and from 75 the next stop would be 81, which is
// cut to 80. A line feed keeps the column, and 2J goes home where a plain J leaves the cursor
// alone.
TEST(ScreenTest, CursorMovesAreClamped) {
  struct Case {
    const char* bytes;
    int column, row;
  } cases[] = {
      {"\x1b[10;20H", 20, 10},
      {"\x1b[99;99H", 80, 25},
      {"\x1b[0;0H", 1, 1},
      {"\x1b[5H", 1, 5},
      {"\x1b[;7H", 7, 1},
      {"\x1b[5;6f", 6, 5},
      {"\x1b[99999999999999999999;5H", 5, 25},  // capped, no overflow
      {"\x1b[5;5H\x1b[2A", 5, 3},
      {"\x1b[5;5H\x1b[9A", 5, 1},
      {"\x1b[B", 1, 2},
      {"\x1b[99B", 1, 25},
      {"\x1b[10C", 11, 1},
      {"\x1b[200C", 80, 1},
      {"\x1b[5;5H\x1b[D", 4, 5},
      {"\x1b[5;5H\x1b[0D", 4, 5},  // 0 counts as 1
      {"\x1b[5;5H\x1b[9D", 1, 5},
      {"\x1b[3;4H\x1b[s\x1b[20;20H\x1b[u", 4, 3},
      {"\t", 9, 1},
      {"abcdefghi\t", 17, 1},
      {"\x1b[1;75H\t", 80, 1},
      {"ab\b", 2, 1},
      {"\b", 1, 1},
      {"abc\r", 1, 1},
      {"\x1b[3;5H\n", 5, 4},
      {"\x1b[3;5H\x0c", 1, 1},
      {"\x1b[3;5H\x1b[2J", 1, 1},
      {"\x1b[3;5H\x1b[J", 5, 3},
  };
  for (const auto& c : cases) {
    Screen s = Fed(c.bytes);
    EXPECT_EQ(s.column(), c.column) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(s.row(), c.row) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(ScreenTest, ControlsDrawNothingAndOtherLowBytesAreGlyphs) {
  // The literal is broken before the a so that it isn't read as another digit of \x07, and NUL is
  // added by length because it would end a C string. The bells and the NUL take no column, so six
  // glyphs leave the cursor at 7.
  Screen s = Fed(std::string("\x07\x07" "a", 3) + std::string(1, '\0') + "\x01\x7f\xff\x16\x19");
  EXPECT_EQ(s.bells(), 2);
  EXPECT_EQ(s.Text(1, 1, 6), "a\x01\x7f\xff\x16\x19");
  EXPECT_EQ(s.column(), 7);
}

TEST(ScreenTest, EraseUsesCurrentColour) {
  // Erased cells take the attribute in force at the erase, here blue behind light grey (0x17),
  // whatever colour they had before.
  Screen s = Fed("Hallo Welt\x1b[44m\x1b[2J");
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 1).attr, 0x17);
  EXPECT_EQ(s.At(80, 25).attr, 0x17);

  // K from the cursor, 1K up to and including it, 2K the whole line.
  s = Fed("ABCDEFGH\x1b[1;4H\x1b[41m\x1b[K");
  EXPECT_EQ(s.Text(1, 1, 4), "ABC ");
  // Column 3 lies before the cursor and keeps its old colour; columns 4 to 80 are erased and turn
  // 0x47.
  EXPECT_EQ(s.At(3, 1).attr, 0x07);
  EXPECT_EQ(s.At(4, 1).attr, 0x47);
  EXPECT_EQ(s.At(80, 1).attr, 0x47);
  EXPECT_EQ(s.column(), 4);
  // The cursor's own cell belongs to the erased part, so columns 1 to 4 go and the E is the first
  // letter left.
  s = Fed("ABCDEFGH\x1b[1;4H\x1b[1K");
  EXPECT_EQ(s.Text(1, 1, 8), "    EFGH");
  s = Fed("ABCDEFGH\x1b[1;4H\x1b[2K");
  EXPECT_EQ(s.Text(1, 1, 8), "        ");

  // J from the cursor to the end, 1J from the start to the cursor.
  s = Fed("AAAA\r\nBBBB\r\nCCCC\x1b[2;3H\x1b[0J");
  EXPECT_EQ(s.Text(1, 1, 4), "AAAA");
  EXPECT_EQ(s.Text(2, 1, 4), "BB  ");
  EXPECT_EQ(s.Text(3, 1, 4), "    ");
  // As with 1K the cursor's cell goes too: row 2 loses columns 1 to 3 and keeps the B in column 4.
  s = Fed("AAAA\r\nBBBB\r\nCCCC\x1b[2;3H\x1b[1J");
  EXPECT_EQ(s.Text(1, 1, 4), "    ");
  EXPECT_EQ(s.Text(2, 1, 4), "   B");
  EXPECT_EQ(s.Text(3, 1, 4), "CCCC");
}

TEST(ScreenTest, FormFeedClearsInAnsiColourOrAvatarCyan) {
  Screen s = Fed("\x1b[44mHallo\x0c");
  EXPECT_EQ(s.Text(1, 1, 5), "     ");
  EXPECT_EQ(s.attribute(), 0x17);
  EXPECT_EQ(s.At(1, 1).attr, 0x17);
  // The same bytes with AVATAR on: the clear first sets attribute 3, so the blue background is
  // lost and the whole screen is filled in cyan on black.
  s = Fed("\x1b[44mHallo\x0c", true);
  EXPECT_EQ(s.attribute(), 3);
  EXPECT_EQ(s.At(40, 20).attr, 3);
  EXPECT_EQ(s.column(), 1);
}

TEST(ScreenTest, WritingColumn80WrapsAndRow25Column80Scrolls) {
  // The wrap comes at once with the 80th character and isn't held back until the next one, so the
  // cursor already stands on row 2.
  Screen s = Fed(std::string(80, 'x'));
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 2);

  // X is drawn in the last cell and the wrap then scrolls: TOP leaves the screen, SECOND rises
  // from row 2 to row 1 and X ends up on row 24.
  s = Fed("TOP\x1b[2;1HSECOND\x1b[44m\x1b[25;80HX");
  EXPECT_EQ(s.Text(1, 1, 6), "SECOND");
  EXPECT_EQ(s.At(80, 24), (Cell{'X', 0x17}));
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(s.At(1, 25).attr, 0x17);  // the new row takes the current colour
  EXPECT_EQ(s.column(), 1);
  EXPECT_EQ(s.row(), 25);

  // A line feed on row 25 scrolls too, and the cursor stays on that row, so LAST is written there.
  s = Fed("TOP\x1b[25;1H\nLAST");
  EXPECT_EQ(s.Text(1, 1, 3), "   ");
  EXPECT_EQ(s.Text(25, 1, 4), "LAST");
}

// The last case has a number of 100000 digits and over a hundred separators, far more than the
// sixteen parameters the model stores; both have to be capped without writing past the array, and
// the final m still has to end the code.
TEST(ScreenTest, StrayAndUnknownSequencesAreSwallowed) {
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"\x1b[?7hAB", "AB"},
      {"\x1b[=255hAB", "AB"},
      {"\x1b[5zAB", "AB"},
      {"\x1b[1 qAB", "AB"},
      {"\x1bXAB", "XAB"},         // ESC without '[' is dropped
      {"\x1b\x1b[1CAB", " AB"},
      {"\x1b[3\rAB", "AB"},       // a control breaks the sequence off
      {"\x1b[" + std::string(100000, '9') + ";" + std::string(100, ';') + "mAB", "AB"},
  };
  for (const auto& c : cases) {
    Screen s = Fed(c.bytes);
    // The expected text is filled up to three characters with blanks, so a swallowed code that
    // left a glyph behind would show. The message quotes only twelve bytes because one input is
    // very long.
    EXPECT_EQ(s.Text(1, 1, 3), (std::string(c.text) + "   ").substr(0, 3)) << testing::PrintToString(c.bytes.substr(0, 12));
    EXPECT_FALSE(s.InSequence());
  }
  // Without its final byte an ANSI code stays pending, and so does an AVATAR move that has its row
  // but not yet its column.
  EXPECT_TRUE(Fed("\x1b[12;").InSequence());
  EXPECT_TRUE(Fed("\x16\x08\x05", true).InSequence());
}

TEST(ScreenTest, InsertAndDeleteCharacters) {
  // Inserting two blanks at column 3 pushes C to column 5. Deleting two there removes C and D, and
  // blanks come in at the right.
  Screen s = Fed("ABCDEF\x1b[1;3H\x1b[2@");
  EXPECT_EQ(s.Text(1, 1, 8), "AB  CDEF");
  s = Fed("ABCDEF\x1b[1;3H\x1b[2P");
  EXPECT_EQ(s.Text(1, 1, 6), "ABEF  ");
}

// Cases with a zero byte give their length, as a plain literal would end at it. The long movement
// case starts at row 5, column 5: up twice, down once, left once and right twice give row 4,
// column 6. In the pattern case the length 4 covers a whole colour code and the A, so repeating it
// twice sets 0x1F and draws AA.
TEST(ScreenTest, AvatarRunsPositionsAndAttributes) {
  struct Case {
    std::string bytes;
    int row;
    const char* text;
    int column_after, row_after, attr_after;
  } cases[] = {
      {"\x19" "A\x05", 1, "AAAAA ", 6, 1, 7},
      {std::string("\x19" "A\x00" "B", 4), 1, "B ", 2, 1, 7},            // a run of none
      {"\x19\x0d\x02", 1, "\x0d\x0d ", 3, 1, 7},                        // the run's byte is a glyph
      {"\x16\x08\x05\x0aX", 5, "         X", 11, 5, 7},
      {"\x16\x08\x63\x63", 25, " ", 80, 25, 7},                         // clamped
      {std::string("\x16\x08\x00\x00", 4), 1, " ", 1, 1, 7},
      {"\x16\x01\x9f", 1, " ", 1, 1, 0x1F},                             // bit 7 masked
      {"\x16\x01\x1f\x16\x02", 1, " ", 1, 1, 0x9F},
      {"\x16\x01\x9f\x16\x02\x16\x01\x1e", 1, " ", 1, 1, 0x1E},         // ^V^A ends blink
      {"\x16\x08\x05\x05\x16\x03\x16\x03\x16\x04\x16\x05\x16\x06\x16\x06", 4, " ", 6, 4, 7},
      {"ABCDEF\x16\x08\x01\x03\x16\x07", 1, "AB    ", 3, 1, 7},
      {"ABCDEF\x16\x08\x01\x03\x16\x0e", 1, "ABDEF ", 3, 1, 7},
      {"ABCDEF\x16\x08\x01\x03\x16\x09XY\x16\x06Z", 1, "ABXYCZEF", 7, 1, 7},  // insert ends at ^V^F
      {"ABCDEF\x16\x08\x01\x03\x16\x09\x19-\x02", 1, "AB--CDEF", 5, 1, 7},   // ^Y keeps insert on
      {"\x16\x19\x02" "ab\x03", 1, "ababab ", 7, 1, 7},
      {std::string("\x16\x19\x00\x05X", 5), 1, "X ", 2, 1, 7},
      {"\x16\x19\x04\x16\x01\x1f" "A\x02", 1, "AA ", 3, 1, 0x1F},        // a pattern holds codes
      {"\x16\x7fX", 1, "X", 2, 1, 7},                                    // unknown command swallowed
  };
  for (const auto& c : cases) {
    Screen s = Fed(c.bytes, true);
    const std::string what = testing::PrintToString(c.bytes);
    // The text read is as long as the expected one, whose trailing blank, where it has one, proves
    // that a run or pattern stopped in time.
    EXPECT_EQ(s.Text(c.row, 1, static_cast<int>(strlen(c.text))), c.text) << what;
    EXPECT_EQ(s.column(), c.column_after) << what;
    EXPECT_EQ(s.row(), c.row_after) << what;
    EXPECT_EQ(s.attribute(), c.attr_after) << what;
  }
}

TEST(ScreenTest, AvatarAreas) {
  // Five rows of ten equal letters, so each row and column of a moved window can be told from its
  // surroundings. The scroll arguments are lines, top, left, bottom, right.
  std::string rows;
  for (char c = 'a'; c < 'a' + 5; ++c) rows += std::string(10, c) + "\r\n";
  // Scroll rows 2-4, columns 3-5 up one line, then down two.
  Screen s = Fed(rows + "\x16\x0a\x01\x02\x03\x04\x05", true);
  EXPECT_EQ(s.Text(1, 1, 10), "aaaaaaaaaa");
  EXPECT_EQ(s.Text(2, 1, 10), "bbcccbbbbb");
  EXPECT_EQ(s.Text(3, 1, 10), "ccdddccccc");
  EXPECT_EQ(s.Text(4, 1, 10), "dd   ddddd");
  EXPECT_EQ(s.Text(5, 1, 10), "eeeeeeeeee");
  s = Fed(rows + "\x16\x0b\x02\x02\x03\x04\x05", true);
  // Two lines down in a window of three: the b cells of row 2 land on row 4, and rows 2 and 3 of
  // the window become blank. Columns outside 3 to 5 don't move.
  EXPECT_EQ(s.Text(2, 1, 10), "bb   bbbbb");
  EXPECT_EQ(s.Text(3, 1, 10), "cc   ccccc");
  EXPECT_EQ(s.Text(4, 1, 10), "ddbbbddddd");
  s = Fed(rows + "\x16\x0a\x09\x02\x03\x04\x05", true);  // more lines than the window: blanked
  EXPECT_EQ(s.Text(3, 1, 10), "cc   ccccc");

  // Clear and fill areas start at the cursor and set the attribute.
  s = Fed(rows + "\x16\x08\x02\x03\x16\x0c\x9e\x02\x03", true);
  // The arguments are attribute, rows and columns: two rows by three columns from column 3 of row
  // 2. Bit 7 of 0x9E is masked off, which gives 0x1E, and the cursor doesn't move.
  EXPECT_EQ(s.Text(2, 1, 10), "bb   bbbbb");
  EXPECT_EQ(s.Text(3, 1, 10), "cc   ccccc");
  EXPECT_EQ(s.Text(4, 1, 10), "dddddddddd");
  EXPECT_EQ(s.At(3, 2).attr, 0x1E);
  EXPECT_EQ(s.attribute(), 0x1E);
  EXPECT_EQ(s.column(), 3);
  // The fill takes its character after the attribute. Five columns from column 9 end at 13, and
  // the 14th character is read to show that nothing went further.
  s = Fed(rows + "\x16\x08\x02\x09\x16\x0d\x1e#\x02\x05", true);
  EXPECT_EQ(s.Text(2, 1, 14), "bbbbbbbb##### ");
  EXPECT_EQ(s.Text(3, 1, 14), "cccccccc##### ");
  EXPECT_EQ(s.Text(4, 1, 14), "dddddddddd    ");
  // From row 25, column 78 an area of nine by nine has room only for columns 78 to 80 of one row;
  // the rest must neither wrap nor scroll.
  s = Fed("\x16\x08\x19\x4e\x16\x0d\x1e#\x09\x09", true);  // cut at the screen's edge
  EXPECT_EQ(s.Text(25, 77, 4), " ###");
}

TEST(ScreenTest, AvatarCodesArePlainCharactersWhenOff) {
  Screen s = Fed("\x19" "A\x05");
  EXPECT_EQ(s.Text(1, 1, 3), "\x19" "A\x05");
}

// Inputs for the split and image tests: a little of everything.
std::vector<std::pair<std::string, bool>> SampleInputs() {
  // The flag says whether AVATAR is on. The entries include saved cursors, private codes, a code
  // with eighteen parameters (more than the model stores), patterns, insert mode and scrolling at
  // the last row.
  std::vector<std::pair<std::string, bool>> v = {
      {"\x1b[1;33;44mHallo\x1b[0m \x1b[10;20H\x1b[Kx\x1b[s\x1b[5A\x1b[u\x1b[2J", false},
      {"\x1b[?25l\x1b[=1h\x1b[38;5;1mA\x1b" "7\x1b[3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20mB", false},
      {"\x0c\x16\x01\x1e\x19\xdb\x20\x16\x08\x0a\x0a\x16\x19\x03" "abc\x04\x16\x0a\x02\x01\x01\x19\x50", true},
      {"\x16\x09XY\x16\x0c\x4f\x03\x05\x16\x0d\x1f*\x02\x02\x16\x0e\x16\x02Z\x16\x07", true},
      {"\x1b[25;75HEnde der Zeile und weiter\r\n\n\n\t\tTab\b\bX\x07", false},
  };
  // Every byte value in order, twice, so the second pass begins in whatever state the first one
  // left.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  v.push_back({all + all, false});
  v.push_back({all + all, true});
  return v;
}

TEST(ScreenTest, SequencesSplitAnywhereGiveTheSameScreen) {
  std::mt19937 rng(7);
  for (const auto& [bytes, avatar] : SampleInputs()) {
    Screen whole = Fed(bytes, avatar);
    Screen single;
    single.SetAvatar(avatar);
    for (char c : bytes) single.Feed(std::string_view(&c, 1));
    EXPECT_TRUE(SameScreen(whole, single)) << testing::PrintToString(bytes.substr(0, 20));
    Screen chunks;
    chunks.SetAvatar(avatar);
    for (size_t pos = 0; pos < bytes.size();) {
      // A size of 0 feeds an empty piece, which must change nothing. At the end substr cuts the
      // piece short and pos may pass the size, which ends the loop.
      size_t n = std::uniform_int_distribution<size_t>(0, 7)(rng);
      chunks.Feed(std::string_view(bytes).substr(pos, n));
      pos += n;
    }
    EXPECT_TRUE(SameScreen(whole, chunks)) << testing::PrintToString(bytes.substr(0, 20));
  }
}

// All 65536 pairs are tried. The starting attribute is reached from 7, that of a fresh Screen, and
// each target then gets its own copy, so one change never builds on another.
TEST(ScreenTest, AttributeCodesReachEveryAttributeFromEveryOther) {
  for (int from = 0; from < 256; ++from) {
    Screen ansi;
    ansi.Feed(AnsiAttributeCode(7, static_cast<unsigned char>(from)));
    ASSERT_EQ(ansi.attribute(), from);
    Screen avt;
    avt.SetAvatar(true);
    avt.Feed(AvatarAttributeCode(7, static_cast<unsigned char>(from)));
    ASSERT_EQ(avt.attribute(), from);
    for (int to = 0; to < 256; ++to) {
      Screen a = ansi, b = avt;
      a.Feed(AnsiAttributeCode(static_cast<unsigned char>(from), static_cast<unsigned char>(to)));
      b.Feed(AvatarAttributeCode(static_cast<unsigned char>(from), static_cast<unsigned char>(to)));
      ASSERT_EQ(a.attribute(), to) << from;
      ASSERT_EQ(b.attribute(), to) << from;
    }
  }
  // These pin the exact bytes, not just the effect. Going from 15 to 4 needs a reset, as 31 alone
  // would stay bright; 7 to 0x1E only adds (bright, brown, blue background), so no reset is sent.
  struct Case {
    int from, to;
    const char* code;
  } cases[] = {
      {7, 7, ""},
      {7, 15, "\x1b[1m"},
      {15, 7, "\x1b[0m"},
      {15, 4, "\x1b[0;31m"},
      {7, 0x1E, "\x1b[1;33;44m"},
      {0x8F, 0x0F, "\x1b[25m"},
      {3, 0x83, "\x1b[5m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnsiAttributeCode(static_cast<unsigned char>(c.from), static_cast<unsigned char>(c.to)),
              c.code);
}

// A screen of random text, colours, moves and runs, seeded for repeatability.
std::string RandomScreenBytes(std::mt19937& rng, bool avatar) {
  std::string out;
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Choices 6 and 7 are AVATAR codes and are drawn only with AVATAR on, as their lead bytes would
  // otherwise be plain glyphs.
  for (int step = 0; step < 400; ++step) {
    switch (pick(avatar ? 8 : 6)) {
      case 0:
        out += "\x1b[" + std::to_string(pick(25) + 1) + ";" + std::to_string(pick(80) + 1) + "H";
        break;
      case 1:
        out += AnsiAttributeCode(static_cast<unsigned char>(pick(256)), static_cast<unsigned char>(pick(256)));
        out += "\x1b[" + std::to_string(pick(2)) + ";" + std::to_string(30 + pick(8)) + ";" +
               std::to_string(40 + pick(8)) + "m";
        break;
      case 2:
        // Bytes 32 to 255 only, so random text can't begin a code by accident.
        for (int n = pick(30); n > 0; --n) out.push_back(static_cast<char>(32 + pick(224)));
        break;
      case 3:
        out += pick(2) ? "\x1b[K" : "\r\n";
        break;
      case 4:
        // Starts at column 70 to 80 of the last row and writes up to eleven letters, so it often
        // crosses the last cell and scrolls.
        out += "\x1b[25;" + std::to_string(70 + pick(11)) + "H" + std::string(static_cast<size_t>(pick(12)), 'z');
        break;
      case 5:
        out += std::string(static_cast<size_t>(pick(200)), ' ');
        break;
      case 6:
        out += {'\x19', static_cast<char>(pick(256)), static_cast<char>(pick(256))};
        break;
      default:
        out += {'\x16', '\x01', static_cast<char>(pick(256)), '\x16', '\x02'};
        break;
    }
  }
  return out;
}

TEST(ScreenTest, ImagesReproduceTheScreen) {
  std::mt19937 rng(12345);
  std::vector<std::pair<std::string, bool>> inputs = SampleInputs();
  for (int i = 0; i < 40; ++i) {
    const bool avatar = i % 2 == 1;
    inputs.push_back({RandomScreenBytes(rng, avatar), avatar});
  }
  // The last cell of the screen, which cannot be written without scrolling.
  inputs.push_back({"\x1b[1;44mA\x1b[25;78H\x1b[31mBC\x1b[25;78H\x1b[@\x1b[5;5H", false});
  inputs.push_back({"\x1b[44m\x1b[25;80HX", false});  // scrolled: a coloured blank
  // The area fill puts glyph 0x16 in the last cell, where ordinary writing would scroll. As 0x16
  // is also the AVATAR lead byte, the image has to find a way to draw it as a character.
  inputs.push_back({"\x16\x01\x1e" "A\x16\x08\x19\x4f\x16\x01\x0c" "B\x16\x0d\x2a\x16\x01\x01\x16\x08\x05\x05",
                    true});

  for (const auto& [bytes, avatar] : inputs) {
    Screen s = Fed(bytes, avatar);
    if (s.InSequence()) s.Feed("\x1b[m");  // close a pending code (ANSI; AVATAR args then don't matter)
    // A pending AVATAR command can take those three bytes as arguments or pattern and still want
    // more. Such a screen can't be compared with its image, which leaves no code pending.
    if (s.InSequence()) continue;
    for (bool use_avatar : {false, true}) {
      if (avatar && !use_avatar) continue;  // AVATAR screens may hold control glyphs ANSI can't show
      const std::string image = use_avatar ? s.AvatarImage() : s.AnsiImage();
      Screen fresh;
      fresh.SetAvatar(use_avatar);
      fresh.Feed(image);
      EXPECT_TRUE(SameScreen(s, fresh)) << (use_avatar ? "AVATAR " : "ANSI ") << testing::PrintToString(bytes.substr(0, 40));
      // Repainting feeds the image to the screen itself: nothing changes.
      Screen again = s;
      // The setting has to match the image and not the input: ANSI-fed screens are also tried with
      // the AVATAR image, whose codes would be drawn as glyphs with AVATAR off.
      again.SetAvatar(use_avatar);
      again.Feed(image);
      EXPECT_TRUE(SameScreen(s, again));
    }
  }
}

TEST(ScreenTest, ImagesAreCompact) {
  Screen blank;
  // The reset has to come before the clear, because erasing fills with the current colour.
  EXPECT_EQ(blank.AnsiImage(), "\x1b[0m\x1b[2J\x1b[H");
  Screen s = Fed("\x1b[1;31mHallo\x1b[0m");
  EXPECT_EQ(s.AnsiImage(), "\x1b[0m\x1b[2J\x1b[H\x1b[1;31mHallo\x1b[0m");
  s = Fed(std::string(1000, '='), true);
  // 1000 cells fill twelve rows and half of the thirteenth. Even one three-byte run per row makes
  // only 39 bytes, so the limit leaves room for a few other codes but not for written-out text.
  EXPECT_LT(s.AvatarImage().size(), 60u);
}

TEST(ScreenTest, ResetAndDump) {
  // The input ends inside a code, so Reset is also tested with a sequence pending.
  Screen s = Fed("\x1b[1;31m\x84rger \x01\x1b[3;3H\x1b[12");
  // The twelve bytes are UTF-8: two for the ä, five for the next letters and blank, three for the
  // face and two line ends.
  EXPECT_EQ(s.Dump().substr(0, 12), "ärger ☺\n\n");
  s.Reset();
  EXPECT_TRUE(SameScreen(s, Screen()));
  EXPECT_EQ(s.Dump(), std::string(25, '\n'));
  // Text stops at column 80, so only two of the five characters come back, and a row off the
  // screen gives an empty string.
  EXPECT_EQ(s.Text(1, 79, 5), "  ");
  EXPECT_EQ(s.Text(26, 1, 5), "");
}

}  // namespace
}  // namespace doorkit
