/*
 * Exercises the display-code filter by writing text to a fake door and checking the screen,
 * cursor, attribute, clock or raw output that results. The filter must be attached before the
 * first Write. Within a test the door and filter keep their state, so an open code, the colour and
 * the cursor carry over from one Write to the next. Table-driven tests therefore take a new door
 * or set the cursor for each case.
 */
#include "screens/display_codes.h"

#include <gtest/gtest.h>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"

namespace screens {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::DoorHarness;

class DisplayCodesTest : public ::testing::Test {
 protected:
  DisplayCodesTest() : h_(std::make_unique<DoorHarness>()) { door().SetTextFilter(&codes_); }
  doorkit::Door& door() { return h_->door(); }
  const doorkit::Screen& screen() const { return h_->screen(); }
  // Takes the row first, while screen().At takes the column first.
  std::string Row(int row, int column, int length) const { return screen().Text(row, column, length); }

  std::unique_ptr<DoorHarness> h_;
  DisplayCodes codes_;
};

TEST_F(DisplayCodesTest, AttributeCodeColoursWhatFollows) {
  door().Write("`A110:▀"_cp);
  EXPECT_EQ(screen().At(1, 1).ch, 0xDF);
  // 110 is 0x6E: foreground 14 on background 6.
  EXPECT_EQ(screen().At(1, 1).attr, 110);
  door().Write("`a31:x");  // lower-case letter
  // Column 2, because a code itself takes up no cell.
  EXPECT_EQ(screen().At(2, 1).attr, 31);
}

TEST(DisplayCodesNoAnsi, AttributeCodeDoesNothing) {
  doorkit::CallInfo info = DoorHarness::DefaultInfo();
  info.ansi = false;
  DoorHarness h(info);
  DisplayCodes codes;
  h.door().SetTextFilter(&codes);
  h.door().Write("`A110:▀"_cp);
  // The code is still removed from the text without ANSI; only its colour is dropped, so the half
  // block stands in column 1.
  EXPECT_EQ(h.screen().Text(1, 1, 2), "▀ "_cp);
  EXPECT_EQ(h.screen().At(1, 1).attr, 7);
}

TEST_F(DisplayCodesTest, TextThatIsNoCodeIsWrittenAsItIs) {
  struct Case {
    std::string in;
    std::string shown;
  };
  const Case cases[] = {
      {"``", "`"},
      {"``A1:", "`A1:"},          // the second backtick is the written one
      {"`1", "`1"},
      {"`E5:", "`E5:"},           // E is no code letter
      {"`:", "`:"},
      {"`A1X", "`A1X"},           // a letter where numbers belong
      {"`A1`B", "`A1`B"},
      {"a`z", "a`z"},
      {"a`b", "a"},               // B is a code letter: the code waits
      {"`D 5:", "`D 5:"},         // a blank breaks a code
      {"10 % `", "10 % "},        // an open code waits for the next Write
      {"\x1b[0mok", "ok"},        // ANSI codes pass to the terminal
  };
  for (const auto& c : cases) {
    // A code left open by one case, such as "a`b", would swallow the start of the next if the
    // filter were shared.
    DoorHarness h;
    DisplayCodes codes;
    h.door().SetTextFilter(&codes);
    h.door().Write(c.in);
    // Reads one cell past the expected text, so anything written in excess fails the case.
    EXPECT_EQ(h.screen().Text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.in;
  }
}

TEST_F(DisplayCodesTest, CursorCodes) {
  struct Case {
    int column, row;
    std::string code;
    int want_column, want_row;
  };
  // A signed number moves relative to the cursor, a plain one is absolute, and the result is held
  // to 1-80 and 1-25: 70 + 20 = 90 gives column 80. G and D with a single number do nothing.
  const Case cases[] = {
      {2, 10, "`X-3:", 1, 10},     {30, 10, "`X5:", 5, 10},        {30, 10, "`x+7:", 37, 10},
      {70, 10, "`X+20:", 80, 10},  {5, 24, "`Y+2:", 5, 25},        {5, 3, "`Y-30:", 5, 1},
      {5, 3, "`Y0:", 5, 1},        {10, 5, "`G+0,+1:", 10, 6},     {10, 5, "`G20,3:", 20, 3},
      {10, 5, "`g-100,+2:", 1, 7}, {10, 5, "`G5:", 10, 5},         {10, 5, "`D5:", 10, 5},
  };
  for (const auto& c : cases) {
    door().MoveCursor(c.column, c.row);
    door().Write(c.code);
    EXPECT_EQ(screen().column(), c.want_column) << c.code;
    EXPECT_EQ(screen().row(), c.want_row) << c.code;
  }
}

TEST_F(DisplayCodesTest, RunCode) {
  door().Write("`D196,50:|");
  // The bar marks where the run stopped: 50 cells, then column 51.
  EXPECT_EQ(Row(1, 1, 51), std::string(50, '\xC4') + "|");
  door().MoveCursor(1, 2);
  door().Write("`D65,258:|");  // the count modulo 256
  EXPECT_EQ(Row(2, 1, 3), "AA|");
}

TEST_F(DisplayCodesTest, CodeLongerThanTenCharactersLosesTheRest) {
  // "`D65,00000" fills the buffer; the 3 after it is lost, so nothing runs.
  door().Write("`D65,000003:B");
  EXPECT_EQ(Row(1, 1, 2), "B ");
  // The colon still closes the overlong code, which is why B is printed and not held.
  EXPECT_TRUE(codes_.buffer().empty());
}

// Each expectation starts from the attribute the previous code left, so the order matters.
TEST_F(DisplayCodesTest, ColourCodes) {
  door().SetAttribute(0x14);  // red on blue
  door().Write("`H:");
  EXPECT_EQ(door().Attribute(), 0x1C);
  door().Write("`L:");
  EXPECT_EQ(door().Attribute(), 0x14);
  door().Write("`F30:");      // 16 and more: blinking 14
  // 30 - 16 = 14 is the foreground, 0x80 the blink, and background 1 stays: 0x9E.
  EXPECT_EQ(door().Attribute(), 0x9E);
  door().Write("`L:");        // keeps the blink
  EXPECT_EQ(door().Attribute(), 0x96);
  door().Write("`B3:");
  // Only the background bits change: blink 0x80, background 0x30 and foreground 6 remain or
  // combine to 0xB6.
  EXPECT_EQ(door().Attribute(), 0xB6);
}

TEST_F(DisplayCodesTest, CodesAndTextCodesSplitAcrossWrites) {
  door().Write("Name: `A1");
  EXPECT_EQ(codes_.buffer(), "`A1");
  door().Write("10:\x0b");
  door().Write("A!");
  // The text code is split too: its letter arrives in the third Write. Its ten characters fill
  // columns 7 to 16, leaving the exclamation mark in 17.
  EXPECT_EQ(Row(1, 1, 17), "Name: Hans Meier!");
  EXPECT_EQ(screen().At(7, 1).attr, 110);
  EXPECT_EQ(screen().At(17, 1).attr, 110);
}

TEST_F(DisplayCodesTest, Centring) {
  struct Case {
    std::string text;
    std::string shown;
    int column;
  };
  // The start column is 41 minus half the visible length, rounded down: 10 and 11 characters both
  // give 36, none gives 41. Codes inside the text don't count, and 81 characters are cut to 80,
  // giving 1.
  const Case cases[] = {
      {"`C:0123456789", "0123456789", 36},
      {"`c:0123456789A", "0123456789A", 36},
      {"`C:`A14:01234`H:56789\r\nweiter", "0123456789", 36},
      {"`C:\x06" "A*", "Hans Meier*", 36},    // text code counts as its text
      {"`C:`1", "`1", 40},                       // a broken code counts as written
      {"`C:", "", 41},
      {"`C:" + std::string(81, 'x'), std::string(80, 'x'), 1},
  };
  for (const auto& c : cases) {
    door().ClearScreen();
    // Starts far to the right, so text that was not centred would show up in the wrong place.
    door().MoveCursor(70, 5);
    door().Write(c.text);
    EXPECT_EQ(Row(5, c.column, static_cast<int>(c.shown.size())), c.shown) << c.text;
    // Column 1 has no left neighbour to check, and after a line break the cursor is no longer
    // behind the centred text.
    if (c.column == 1 || c.text.find('\r') != std::string::npos) continue;
    EXPECT_EQ(screen().At(c.column - 1, 5).ch, ' ') << c.text;
    EXPECT_EQ(screen().column(), c.column + static_cast<int>(c.shown.size())) << c.text;
  }
}

TEST_F(DisplayCodesTest, ControlCharacters) {
  door().Write("abc\x0c" "x");
  EXPECT_EQ(Row(1, 1, 3), "x  ");
  EXPECT_EQ(screen().At(1, 1).attr, 3);

  door().Write("\x07y\x1az");
  EXPECT_EQ(screen().bells(), 1);
  EXPECT_EQ(Row(1, 1, 4), "xyz ");

  int64_t slept = h_->clock().slept_ms();
  door().Write("\x17" "w");
  EXPECT_EQ(h_->clock().slept_ms() - slept, 1000);

  // Keys typed ahead let the wait end at Enter; the "ab" before it is not echoed.
  h_->Type("ab\r");
  door().Write("\x01" "v");
  EXPECT_EQ(Row(1, 1, 6), "xyzwv ");
  EXPECT_THROW(door().Write("\x01"), doorkit::CallEnded);  // caller hangs up
}

TEST_F(DisplayCodesTest, CharacterThatBreaksACodeStillActs) {
  door().Write("ab`\x0cZ");
  EXPECT_EQ(Row(1, 1, 3), "Z  ");
  // The literal is split because A is a hex digit and would otherwise join the escape.
  door().Write("`\x0b" "A");
  // Starts at column 2, since Z still stands in column 1.
  EXPECT_EQ(Row(1, 2, 11), "`Hans Meier");
}

}  // namespace
}  // namespace screens

namespace screens {
namespace {

// An AVATAR screen file holds ^V^A with attribute 1 and a ^Y run of
// backticks: the argument bytes must reach the terminal, not the codes.
TEST(DisplayCodesAvatar, CommandArgumentsPassUntouched) {
  doorkit::testing::DoorHarness h;
  DisplayCodes codes;
  h.door().SetTextFilter(&codes);
  h.door().SetDisplayMode(".AVT", false);
  // The arguments double as control characters: 1 is the attribute but elsewhere waits for Enter,
  // and 0x0c is column 12 but elsewhere clears the screen.
  static const char kFile[] = "\x0c\x16\x01\x01" "A\x19`\x05\x16\x08\x03\x0c" "B\x16\x19\x02xy\x03";
  // The explicit length drops only the terminating null.
  const std::string screen(kFile, sizeof kFile - 1);
  h.door().Write(screen);
  EXPECT_EQ(h.screen().At(1, 1).ch, 'A');
  EXPECT_EQ(h.screen().At(1, 1).attr, 1);
  EXPECT_EQ(h.screen().Text(1, 2, 5), "`````");
  EXPECT_EQ(h.screen().At(12, 3).ch, 'B');
  EXPECT_EQ(h.screen().Text(3, 13, 6), "xyxyxy");
  EXPECT_EQ(h.written(), screen);  // nothing waited for Enter, nothing was eaten
  h.door().SetTextFilter(nullptr);
}

}  // namespace
}  // namespace screens
