// Frames: whatever the terminal shows and whatever the door's screen holds,
// the frame brings the one to the other, in whole codes, without a scroll,
// and with the codes the cases below call for.
#include "doorkit/terminal/frame.h"

#include <gtest/gtest.h>

#include "doorkit/terminal/codes.h"
#include "doorkit/testing/looks_same.h"
#include "doorkit/testing/qodem_screen.h"
#include "doorkit/testing/host_bytes.h"

#include <random>
#include <string>
#include <vector>

namespace doorkit {
namespace {

using Cells = std::vector<Cell>;  // 25 rows of 80, row by row

Cell& At(Cells& cells, int column, int row) { return cells[static_cast<size_t>((row - 1) * 80 + column - 1)]; }

Cells Blank(unsigned char attr = 7) { return Cells(80 * 25, Cell{' ', attr}); }

// A screen model showing exactly these cells, cursor at column, row.
Screen Build(const Cells& cells, int column = 1, int row = 1) {
  auto put = [](std::string& b, int c, int r, Cell cell) {
    b += {'\x16', '\x08', static_cast<char>(r), static_cast<char>(c)};
    b += {'\x16', '\x01', static_cast<char>(cell.attr & 0x7F)};
    if (cell.attr & 0x80) b += {'\x16', '\x02'};
    b += {'\x19', static_cast<char>(cell.ch), '\x01'};
  };
  std::string b;
  Cells copy = cells;
  // The last cell from row 24, scrolled down: writing it would scroll the screen.
  put(b, 80, 24, At(copy, 80, 25));
  b += {'\x16', '\x0b', '\x01', '\x18', '\x50', '\x19', '\x50'};
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (r < 25 || c < 80) put(b, c, r, At(copy, c, r));
  b += {'\x16', '\x08', static_cast<char>(row), static_cast<char>(column)};
  Screen s;
  s.SetAvatar(true);
  s.Feed(b);
  s.SetAvatar(false);
  return s;
}

// Sends a frame's bytes the way the door does and checks every cut on the way.
void Send(FrameRenderer& r, const Frame& f) {
  size_t done = 0;
  for (const Frame::Cut& cut : f.cuts) {
    ASSERT_GT(cut.end, done);
    r.Sent(std::string_view(f.bytes).substr(done, cut.end - done), cut);
    ASSERT_FALSE(r.shown().InSequence()) << "cut inside a code at byte " << cut.end;
    done = cut.end;
  }
  ASSERT_EQ(done, f.bytes.size());
}

using doorkit::testing::WithCrBeforeLf;

// A cell as the terminal can show it: a byte it takes as a control is a blank.
Cell Showable(Cell cell, bool avatar) {
  if (avatar ? !AvatarShowsGlyph(cell.ch) : !AnsiGlyphByte(cell.ch)) cell.ch = ' ';
  return cell;
}

::testing::AssertionResult SameScreen(const Screen& shown, const Screen& want, bool avatar = false) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (!testing::LooksSame(shown.At(c, r), Showable(want.At(c, r), avatar)))
        return ::testing::AssertionFailure() << "cell " << c << "," << r << " shows " << int(shown.At(c, r).ch)
                                             << "/" << int(shown.At(c, r).attr) << ", not " << int(want.At(c, r).ch)
                                             << "/" << int(want.At(c, r).attr) << "\n"
                                             << shown.Dump();
  if (shown.column() != want.column() || shown.row() != want.row())
    return ::testing::AssertionFailure() << "cursor at " << shown.column() << "," << shown.row() << ", not "
                                         << want.column() << "," << want.row();
  return ::testing::AssertionSuccess();
}

// Screens with what the door's screens hold: texts, runs of line characters,
// blank rows and tails in one colour, and some of everything in the corner.
class Screens {
 public:
  explicit Screens(bool avatar, unsigned seed) : avatar_(avatar), rng_(seed) {}

  Cells Fresh() {
    Cells cells = Blank(Pick(kAttrs));
    for (int n = Below(30); n > 0; --n) Stroke(cells);
    return cells;
  }
  // A few cells changed, as a pass of the game screen changes them.
  Cells Touch(Cells cells) {
    if (Below(8) == 0) {  // lines written at the bottom moved it all up
      const int lines = 1 + Below(3);
      cells.erase(cells.begin(), cells.begin() + 80 * lines);
      cells.insert(cells.end(), static_cast<size_t>(80 * lines), Cell{' ', Pick(kAttrs)});
    }
    for (int n = 1 + Below(4); n > 0; --n) {
      if (Below(4) == 0) {
        const int row = 1 + Below(25), from = 1 + Below(80);
        const unsigned char attr = Pick(kAttrs);
        for (int c = from; c <= 80; ++c) At(cells, c, row) = Cell{' ', attr};
      } else {
        Stroke(cells, 1 + Below(12));
      }
    }
    return cells;
  }
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

 private:
  static constexpr unsigned char kAttrs[] = {7, 3, 0x1E, 0x70, 0x74, 0x8F, 0x0C, 0x00, 0x0A, 0x8D};
  template <size_t N>
  unsigned char Pick(const unsigned char (&set)[N]) {
    return set[Below(static_cast<int>(N))];
  }
  unsigned char Glyph() {
    static constexpr unsigned char kAnsi[] = {' ', 'a', 'b', 'Z', 0xC4, 0xDB, 0x19, 0x16, 0x1A, 0xFF};
    static constexpr unsigned char kAvatar[] = {' ', 'a', 0xC4, 0xDB, 0x19, 0x16, 0x07, 0x0C, 0x1B, 0x00};
    return avatar_ ? Pick(kAvatar) : Pick(kAnsi);
  }
  void Stroke(Cells& cells, int max_length = 80) {
    const int row = 1 + Below(25), from = 1 + Below(80);
    const int length = 1 + Below(max_length);
    const bool run = Below(2) == 0;
    const unsigned char attr = Pick(kAttrs);
    const unsigned char ch = Glyph();
    for (int c = from; c < from + length && c <= 80; ++c) At(cells, c, row) = Cell{run ? ch : Glyph(), attr};
  }
  bool avatar_;
  std::mt19937 rng_;
};

// Every frame, in both formats, also through a host that puts a CR before
// every LF: a terminal behind it ends up with the same cells and cursor;
// and in AVATAR qodem shows the same picture.
TEST(Frame, EveryFrameBringsTheTerminalToTheScreen) {
  for (const bool avatar : {false, true}) {
    SCOPED_TRACE(avatar ? "AVATAR" : "ANSI");
    Screens gen(avatar, 14);
    FrameRenderer r(avatar);
    Screen behind_host;
    behind_host.SetAvatar(avatar);
    testing::QodemScreen qodem;
    Cells cells = gen.Fresh();
    for (int step = 0; step < 250; ++step) {
      if (step % 50 == 25) r.Invalidate();  // a repaint: the terminal may show anything
      cells = gen.Below(5) == 0 ? gen.Fresh() : gen.Touch(cells);
      const Screen want = Build(cells, 1 + gen.Below(80), 1 + gen.Below(25));
      const Frame f = r.Render(want);
      Send(r, f);
      ASSERT_TRUE(SameScreen(r.shown(), want, avatar)) << "step " << step;
      ASSERT_TRUE(r.Render(want).empty()) << "step " << step << ": nothing left to send";
      behind_host.Feed(WithCrBeforeLf(f.bytes));
      ASSERT_TRUE(SameScreen(behind_host, want, avatar)) << "step " << step << " behind the host";
      if (!avatar) continue;
      qodem.Feed(f.bytes);
      ASSERT_EQ(qodem.fault(), "") << "step " << step;
      ASSERT_TRUE(testing::VisiblySame(qodem.screen(), r.shown())) << "step " << step << " on qodem\n"
                                                                   << qodem.screen().Dump();
    }
  }
}

// Byte for byte, from a terminal that shows `from` (cursor 1,1, and the
// colour its frame ended in) to `to`.
struct Case {
  const char* what;
  bool avatar;
  std::vector<std::pair<std::pair<int, int>, Cell>> from, to;  // cells put on a blank screen
  std::pair<int, int> cursor;                                  // the cursor of `to`
  std::string bytes;
};

TEST(Frame, TheShortestCodes) {
  const Cell x{'x', 7}, y{'y', 0x1E}, dash{0xC4, 3}, blank_blue{' ', 0x10};
  std::vector<std::pair<std::pair<int, int>, Cell>> row5_dashes;
  for (int c = 10; c < 50; ++c) row5_dashes.push_back({{c, 5}, dash});
  // Row 5 full of text, and row 10, which stays (so that a clear is no shorter).
  std::vector<std::pair<std::pair<int, int>, Cell>> row5_text, row5_short, row5_text_blue, row5_text_grey, row13_ten;
  for (int c = 1; c <= 80; ++c) {
    for (auto* cells : {&row5_text, &row5_short, &row5_text_blue, &row5_text_grey})
      cells->push_back({{c, 10}, Cell{'s', 7}});
    row5_text.push_back({{c, 5}, Cell{'t', 7}});
    row5_text_blue.push_back({{c, 5}, c <= 2 ? Cell{'t', 7} : blank_blue});
    row5_text_grey.push_back({{c, 5}, c <= 2 ? Cell{'t', 7} : Cell{' ', 0x70}});
  }
  for (int c = 10; c < 20; ++c) row13_ten.push_back({{c, 13}, Cell{'x', 7}});
  std::vector<std::pair<std::pair<int, int>, Cell>> grey_across;
  for (int c = 70; c <= 80; ++c) grey_across.push_back({{c, 5}, Cell{' ', 0x70}});
  for (int c = 1; c <= 9; ++c) grey_across.push_back({{c, 6}, Cell{' ', 0x70}});
  row5_short.push_back({{1, 5}, Cell{'t', 7}});
  const Case cases[] = {
      {"nothing changed, cursor where it was", false, {{{3, 3}, x}}, {{{3, 3}, x}}, {1, 1}, ""},
      {"one cell", false, {}, {{{30, 12}, x}}, {31, 12}, "\x1b[12;30Hx"},
      {"its colour from what the terminal has; a blank written again for a move", false, {}, {{{2, 1}, y}},
       {3, 1}, " \x1b[1;33;44my"},
      {"a cell that shows in the colour at hand is written again rather than moved over", false,
       {{{2, 1}, Cell{'x', 0x1E}}}, {{{1, 1}, y}, {{2, 1}, Cell{'x', 0x1E}}, {{3, 1}, y}}, {4, 1},
       "yxy"},  // the terminal is still in the colour the last frame ended in
      {"unchanged cells in another colour are moved over", false, {{{2, 1}, y}, {{3, 1}, y}},
       {{{1, 1}, x}, {{2, 1}, y}, {{3, 1}, y}, {{4, 1}, x}}, {5, 1}, "\x1b[0mx\x1b[2Cx"},
      {"the end of a row becomes blank with one erase (a cell written again is shorter than a column)", false,
       row5_text, row5_short, {1, 1}, "\x1b[5Ht\x1b[K\x1b[H"},
      {"the erase in the colour the row is to have", false, row5_text, row5_text_blue, {1, 1},
       "\x1b[5;3H\x1b[44m\x1b[K\x1b[H"},  // black on blue and grey on blue look the same
      {"after column 80 the writing goes on in the row below (wrapped at once or held, the next glyph goes there)",
       false, {}, {{{80, 3}, x}, {{5, 4}, x}}, {6, 4}, "\x1b[3;80Hx    x"},
      {"after column 80 no relative move: the writing goes on in the row below (a blank, then a move on from it)",
       false, {}, {{{80, 3}, x}, {{60, 4}, x}}, {61, 4}, "\x1b[3;80Hx \x1b[58Cx"},
      {"a move after column 80 is absolute", false, {}, {{{80, 3}, x}, {{60, 5}, x}}, {61, 5},
       "\x1b[3;80Hx\x1b[5;60Hx"},
      {"the last cell goes in sideways", false, {}, {{{80, 25}, x}}, {1, 1},
       "\x1b[25;79Hx\b\x1b[@ \x1b[H"},
      {"AVATAR: a run; column 10 reached from column 9, its blank written again (no LF in a code)", true, {},
       row5_dashes, {1, 1}, "\x16\x08\x05\x09 \x16\x01\x03\x19\xc4\x28\x16\x08\x01\x01"},
      {"AVATAR: row 13 from row 12 and a run of ten cut in two (no CR or LF in a code)", true, {}, row13_ten, {1, 1},
       "\x16\x08\x0c\x09\x16\x04 \x19x\x09x\x16\x08\x01\x01"},
      {"AVATAR: bright green and bright magenta on black as SGR, blinking with ^V^A 8D and ^V^B", true, {},
       {{{1, 1}, Cell{'g', 0x0A}}, {{2, 1}, Cell{'m', 0x8D}}, {{3, 1}, Cell{'n', 0x0D}}}, {4, 1},
       "\x1b[1;32mg\x16\x01\x8d\x16\x02m\x1b[0;1;35mn"},
      {"AVATAR: the end of a row becomes blank on black with one erase", true, row5_text, row5_short, {1, 1},
       "\x16\x08\x05\x02\x16\x07\x16\x08\x01\x01"},
      {"AVATAR: a blank end of a row in grey is a run (qodem erases in black)", true, row5_text, row5_text_grey,
       {1, 1}, "\x16\x08\x05\x03\x16\x01\x70\x19\x20\x4e\x16\x08\x01\x01"},
      {"AVATAR: runs that meet at the end of a row are one run", true, {}, grey_across, {1, 1},
       "\x16\x08\x05\x46\x16\x01\x70\x19\x20\x14\x16\x08\x01\x01"},
      {"AVATAR: the last cell written at column 79 and pushed right in insert mode", true, {}, {{{80, 25}, x}},
       {1, 1}, "\x16\x08\x19\x4fx\x16\x05\x16\x09 \x16\x05\x16\x08\x01\x01"},
  };
  for (const Case& c : cases) {
    Cells from = Blank(), to = Blank();
    for (const auto& [at, cell] : c.from) At(from, at.first, at.second) = cell;
    for (const auto& [at, cell] : c.to) At(to, at.first, at.second) = cell;
    FrameRenderer r(c.avatar);
    Send(r, r.Render(Build(from)));
    // AVATAR: the colour known again (the first frame's clear leaves it
    // unknown, and a blank screen needs none), grey.
    if (c.avatar) r.Sent("\x16\x01\x07", Frame::Cut{3, true, true});
    const Screen want = Build(to, c.cursor.first, c.cursor.second);
    const Frame f = r.Render(want);
    EXPECT_EQ(f.bytes, c.bytes) << c.what;
    Send(r, f);
    EXPECT_TRUE(SameScreen(r.shown(), want)) << c.what;
  }
}

TEST(Frame, FirstFrameResetsClearsAndDrawsEverything) {
  Cells cells = Blank(0x1E);
  At(cells, 1, 1) = Cell{'A', 0x1E};
  // The cursor may stand in column 80, where qodem's clear leaves that column: a CR first.
  FrameRenderer ansi(false);
  EXPECT_EQ(ansi.Render(Build(cells, 2, 1)).bytes, "\r\x1b[0;1;33;44m\x1b[2J\x1b[HA");
  FrameRenderer avatar(true);
  const Frame first = avatar.Render(Build(cells, 2, 1));
  Send(avatar, first);
  EXPECT_TRUE(SameScreen(avatar.shown(), Build(cells, 2, 1)));
  // AVATAR clears in a colour on black (qodem clears in the colour it has),
  // and sets the colour after the clear before it writes: AVT/0 leaves 3,
  // qodem 7.
  Cells cyan = Blank(3);
  At(cyan, 1, 1) = Cell{'A', 3};
  FrameRenderer fresh(true);
  EXPECT_EQ(fresh.Render(Build(cyan, 2, 1)).bytes, "\r\x16\x01\x03\x0c\x16\x01\x03" "A");
  // A repaint draws it all again, however much of it the terminal shows.
  Send(ansi, ansi.Render(Build(cells, 2, 1)));
  ansi.Invalidate();
  EXPECT_EQ(ansi.Render(Build(cells, 2, 1)).bytes, "\r\x1b[0;1;33;44m\x1b[2J\x1b[HA");
}

// A screen drawn after a clear costs no more than the door's own writing of
// it in the same codes: a panel's background first, its fields over it
// (AVATAR), or an erase in the panel's colour (ANSI).
TEST(Frame, FirstDrawCostsNoMoreThanTheScreenAsWritten) {
  // Rows 3 to 21 grey, in runs of three rows.
  std::string avatar = "\x0c\x16\x08\x03\x01\x16\x01\x70";
  for (int i = 0; i < 6; ++i) avatar += "\x19 \xf0";
  avatar += "\x19 \x50";
  std::string ansi = "\x1b[0;30;47m\x1b[2J\x1b[H";
  avatar += "\x16\x01\x7e";
  ansi += "\x1b[1;33m";
  // Fields in rows the subset reaches with one move (not row 13: a CR).
  for (int r = 3; r <= 21; r += 2)
    for (int c : {4, 33, 43, 53, 60, 71}) {
      if (r == 13) continue;
      avatar += std::string{'\x16', '\x08', static_cast<char>(r), static_cast<char>(c)} + "1480";
      ansi += "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H1480";
    }
  for (const auto& [written, is_avatar] : {std::pair(avatar, true), std::pair(ansi, false)}) {
    // The terminal shows the screen before, in a colour on black.
    Screen before, want;
    before.SetAvatar(is_avatar);
    before.Feed("Hallo");
    want.SetAvatar(is_avatar);
    want.Feed(written);
    FrameRenderer r(is_avatar);
    Send(r, r.Render(before));
    const Frame f = r.Render(want);
    EXPECT_LE(f.bytes.size(), written.size()) << (is_avatar ? "AVATAR" : "ANSI");
    Send(r, f);
    EXPECT_TRUE(SameScreen(r.shown(), want, is_avatar));
  }
}

TEST(Frame, MostlyNewScreenIsClearedFirst) {
  Cells full = Blank();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) At(full, c, r) = Cell{static_cast<unsigned char>('a' + (c + r) % 26), 0x1E};
  Cells other = Blank(3);
  At(other, 10, 10) = Cell{'x', 3};
  for (const bool avatar : {false, true}) {
    FrameRenderer r(avatar);
    Send(r, r.Render(Build(full)));
    const Frame f = r.Render(Build(other));
    // AVATAR: from yellow on blue to a colour on black before the clear.
    EXPECT_EQ(f.bytes.substr(0, 4), avatar ? "\x16\x01\x03\x0c" : "\x1b[0;") << avatar;
    EXPECT_LT(f.bytes.size(), 30u) << avatar;
    Send(r, f);
    EXPECT_TRUE(SameScreen(r.shown(), Build(other)));
  }
}

TEST(Frame, LinesWrittenAtTheBottomScrollTheTerminal) {
  Cells full = Blank();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 60; ++c) At(full, c, r) = Cell{static_cast<unsigned char>('A' + (c * r) % 26), 7};
  Cells up = full;
  up.erase(up.begin(), up.begin() + 160);
  up.insert(up.end(), 160, Cell{' ', 7});
  At(up, 1, 25) = Cell{'>', 7};
  for (const bool avatar : {false, true}) {
    FrameRenderer r(avatar);
    Send(r, r.Render(Build(full)));
    const Frame f = r.Render(Build(up, 2, 25));
    EXPECT_NE(f.bytes.find("\n\n"), std::string::npos) << avatar;
    EXPECT_LT(f.bytes.size(), 30u) << avatar;
    Send(r, f);
    EXPECT_TRUE(SameScreen(r.shown(), Build(up, 2, 25))) << avatar;
  }
}

TEST(Frame, BellsFollowTheCells) {
  FrameRenderer r(false);
  Screen want;
  want.Feed("ab\a\a");
  const Frame f = r.Render(want);
  EXPECT_EQ(f.bytes.substr(f.bytes.size() - 2), "\a\a");
  Send(r, f);
  EXPECT_EQ(r.shown().bells(), 2);
  EXPECT_TRUE(r.Render(want).empty());
  // A bell alone, on a screen that shows already: the bell and nothing after.
  want.Feed("\a");
  const Frame bell = r.Render(want);
  EXPECT_EQ(bell.bytes, "\a");
  Send(r, bell);
  EXPECT_TRUE(r.Render(want).empty());
}

}  // namespace
}  // namespace doorkit
