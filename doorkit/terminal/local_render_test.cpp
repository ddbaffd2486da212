/*
 * Checks the renderer by playing its bytes into a small terminal model and comparing the result
 * with the Screen they came from. One test feeds random ANSI and AVATAR input to a single Screen,
 * renderer and terminal over many frames, so an error in the state carried between frames shows up
 * as a wrong cell, colour or cursor. The other compares exact bytes, which catches output that is
 * correct but longer than needed.
 */
#include "doorkit/terminal/local_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "doorkit/terminal/cp437.h"

namespace doorkit {
namespace {

// Just enough of an xterm to check frames: UTF-8 text with deferred wrap,
// CUP, CUF, ED 2 (no home) and the SGR codes the renderer sends. The
// colours are kept as PC attributes.
class Xterm {
 public:
  Xterm() { Clear(); }

  // A failed ASSERT returns from this function only; the test then goes on to its own checks.
  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        size_t j = i + 2;
        while (j < bytes.size() && (isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';')) ++j;
        ASSERT_LT(j, bytes.size());
        Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte in a frame";
      char32_t cp = b;
      int extra = 0;
      // The lead byte gives the top bits and each further byte adds six: E2 96 88 goes 0x2, 0x96,
      // 0x2588.
      if (b >= 0xF0) { cp = b & 0x07; extra = 3; }
      else if (b >= 0xE0) { cp = b & 0x0F; extra = 2; }
      else if (b >= 0xC0) { cp = b & 0x1F; extra = 1; }
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      i += 1 + extra;
      Print(cp);
    }
  }

  char32_t ch(int c, int r) const { return cells_[r - 1][c - 1].first; }
  int attr(int c, int r) const { return cells_[r - 1][c - 1].second; }
  int column = 1, row = 1;
  bool scrolled = false;

 private:
  void Clear() {
    // Blanks take the current colours and the cursor stays, so a frame must reset the colours
    // before it clears and home the cursor itself.
    for (auto& line : cells_) line.fill({U' ', attr_});
  }
  void Print(char32_t cp) {
    // The wrap happens only when another glyph arrives, so filling the cell at column 80 of row 25
    // does not scroll by itself.
    if (pending_wrap_) {
      pending_wrap_ = false;
      column = 1;
      if (row == 25) scrolled = true;
      else ++row;
    }
    cells_[row - 1][column - 1] = {cp, attr_};
    if (column == 80) pending_wrap_ = true;
    else ++column;
  }
  void Csi(const std::string& params, char final) {
    std::vector<int> p;
    size_t pos = 0;
    while (pos <= params.size()) {
      size_t end = params.find(';', pos);
      if (end == std::string::npos) end = params.size();
      // An empty parameter counts as 0, and an empty list still yields one entry, so p[0] always
      // exists.
      p.push_back(end > pos ? std::stoi(params.substr(pos, end - pos)) : 0);
      pos = end + 1;
    }
    // Every sequence drops the held wrap, colour codes included, so a glyph sent after one without
    // a move would overwrite column 80 and be noticed.
    pending_wrap_ = false;
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    switch (final) {
      case 'H':
        row = p[0] ? p[0] : 1;
        column = p.size() > 1 && p[1] ? p[1] : 1;
        break;
      case 'C':
        column = std::min(80, column + (p[0] ? p[0] : 1));
        break;
      case 'J':
        ASSERT_EQ(p[0], 2);
        Clear();
        break;
      case 'm':
        // Codes 30-37 clear the bright bit and 90-97 set it. From attribute 7, 93 gives 0x0E and
        // 44 then gives 0x1E.
        for (int v : p) {
          if (v == 0) attr_ = 7;
          else if (v == 5) attr_ |= 0x80;
          else if (v == 25) attr_ &= ~0x80;
          else if (v >= 30 && v <= 37) attr_ = (attr_ & 0xF0) | kPc[v - 30];
          else if (v >= 90 && v <= 97) attr_ = (attr_ & 0xF0) | 8 | kPc[v - 90];
          else if (v >= 40 && v <= 47) attr_ = (attr_ & 0x8F) | (kPc[v - 40] << 4);
          else ADD_FAILURE() << "unexpected SGR " << v;
        }
        break;
      default:
        ADD_FAILURE() << "unexpected final " << final;
    }
  }

  std::array<std::array<std::pair<char32_t, int>, 80>, 25> cells_;
  int attr_ = 7;
  bool pending_wrap_ = false;
};

testing::AssertionResult Shows(const Xterm& t, const Screen& s) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c) {
      const Cell& cell = s.At(c, r);
      // A cell holding 0 is expected to look like a space.
      const char32_t want = cell.ch == 0 ? U' ' : kCp437ToUnicode[cell.ch];
      if (t.ch(c, r) != want || t.attr(c, r) != cell.attr)
        return testing::AssertionFailure() << "cell " << c << "," << r << " shows U+" << std::hex << int(t.ch(c, r))
                                           << "/" << t.attr(c, r) << ", want U+" << int(want) << "/" << int(cell.attr);
    }
  if (t.column != s.column() || t.row != s.row())
    return testing::AssertionFailure() << "cursor " << t.column << "," << t.row;
  // The flag is never reset, so a scroll in an earlier frame still fails here.
  if (t.scrolled) return testing::AssertionFailure() << "the terminal scrolled";
  return testing::AssertionSuccess();
}

TEST(LocalRendererTest, FramesBringTheTerminalToEachScreen) {
  std::mt19937 rng(99);
  auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Screen s;
  s.SetAvatar(true);
  LocalRenderer renderer;
  Xterm term;
  for (int frame = 0; frame < 60; ++frame) {
    std::string bytes;
    // Runs 1 to 20 times, and each piece is a complete sequence, so the next one starts in the
    // ground state.
    for (int k = pick(20); k >= 0; --k) {
      switch (pick(5)) {
        case 0: bytes += "\x1b[" + std::to_string(pick(25) + 1) + ";" + std::to_string(pick(80) + 1) + "H"; break;
        // Setting an attribute masks bit 7, so the blink command that follows is what gets
        // blinking cells into the test.
        case 1: bytes += {'\x16', '\x01', static_cast<char>(pick(256)), '\x16', '\x02'}; break;
        // A run puts its character without interpreting it, so control bytes also reach the cells
        // as glyphs; a count of 0 puts nothing.
        case 2: bytes += {'\x19', static_cast<char>(pick(256)), static_cast<char>(pick(100))}; break;
        case 3: bytes += "\x1b[" + std::to_string(pick(2)) + ";3" + std::to_string(pick(8)) + "m"; break;
        default: bytes += "Zurück ☺⌂█"_cp; break;
      }
    }
    if (frame == 30) {
      // The area fill leaves the cursor in place, whereas printing # here would scroll the Screen
      // itself at once.
      bytes += "\x1b[25;80H\x16\x0d\x1f#\x01\x01";  // the last cell, which xterm must not scroll for
      renderer.Invalidate();
    }
    s.Feed(bytes);
    const std::string out = renderer.Render(s);
    if (frame == 0 || frame == 30) {
      // The three sequences take 4 + 3 + 4 = 11 bytes.
      EXPECT_EQ(out.substr(0, 11), "\x1b[0m\x1b[H\x1b[2J");
    }
    term.Feed(out);
    ASSERT_TRUE(Shows(term, s)) << "frame " << frame;
  }
}

TEST(LocalRendererTest, SendsOnlyWhatChanged) {
  Screen s;
  s.Feed("\x1b[1;33;44mHallo\x1b[0m");
  LocalRenderer renderer;
  const std::string first = renderer.Render(s);
  // After the word the blanks have attribute 7, so both colours change back, giving 37;40.
  EXPECT_NE(first.find("\x1b[0;93;44mHallo\x1b[37;40m"), std::string::npos);
  EXPECT_EQ(renderer.Render(s), "");

  s.Feed("\x1b[1;2H\x1b[1;33;44mA");
  // The last frame ended on blanks in attribute 7, so both colours are sent again; the cursor
  // moves left, which takes an absolute position.
  EXPECT_EQ(renderer.Render(s), "\x1b[1;2H\x1b[93;44mA");
  s.Feed("\x1b[10;10H");
  EXPECT_EQ(renderer.Render(s), "\x1b[10;10H");
  s.Feed("\x1b[0;5;31mxy\x1b[3Cz");
  // Going from 0x1E to 0x84 changes foreground, background and blink. After y the cursor is at
  // column 12 and z belongs at 15, hence the move by 3, with no colour code because z has the same
  // attribute.
  EXPECT_EQ(renderer.Render(s), "\x1b[31;40;5mxy\x1b[3Cz");
  EXPECT_EQ(renderer.Render(s), "");
}

}  // namespace
}  // namespace doorkit
