// The terminal codes: each reaches what it is for on the screen model, the
// AVATAR ones stay within the subset in codes.h, and no code changes its
// meaning behind a host that puts a CR before every LF.
#include "doorkit/terminal/codes.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/host_bytes.h"

namespace doorkit {
namespace {

using doorkit::testing::WithCrBeforeLf;

// Where a code breaks the subset's rules for bytes 10 and 13, fed on a
// model whose cursor is where the code starts: "" if nowhere.
std::string LineFault(Screen s, std::string_view code) {
  for (size_t i = 0; i < code.size(); ++i) {
    const char b = code[i];
    if ((b == '\n' || b == '\r') && s.InSequence()) return "byte " + std::to_string(int(b)) + " inside a code";
    if (b == '\n' && s.column() != 1) return "LF in column " + std::to_string(s.column());
    s.Feed(code.substr(i, 1));
  }
  return "";
}

// The arguments of ^V^A in an AVATAR code, and whether it holds an SGR.
struct AvatarColours {
  std::vector<unsigned char> set;
  bool sgr = false;
};
AvatarColours ColoursIn(std::string_view code) {
  AvatarColours out;
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '\x16' && i + 2 < code.size() && code[i + 1] == '\x01') {
      out.set.push_back(static_cast<unsigned char>(code[i + 2]));
      i += 2;
    } else if (code[i] == '\x1b') {
      out.sgr = true;
    }
  }
  return out;
}

TEST(Codes, AvatarColoursReachEveryColourWithinTheSubset) {
  for (int from = -1; from < 256; ++from)
    for (int to = 0; to < 256; ++to) {
      Screen s;
      s.SetAvatar(true);
      if (from >= 0) s.Feed(AvatarAttributeCode(-1, from));
      const std::string code = AvatarAttributeCode(from, to);
      SCOPED_TRACE(::testing::PrintToString(code) + " from " + std::to_string(from) + " to " + std::to_string(to));
      ASSERT_EQ(LineFault(s, code), "");
      s.Feed(code);
      ASSERT_EQ(s.attribute(), to);
      // qodem and IcyTerm take bit 7 of ^V^A as blink: set only for a colour that blinks.
      const AvatarColours colours = ColoursIn(code);
      for (unsigned char a : colours.set) ASSERT_TRUE(!(a & 0x80) || (to & 0x80));
      // SGR only for the two colours whose ^V^A byte would be LF or CR.
      ASSERT_EQ(colours.sgr, !code.empty() && (to == 0x0A || to == 0x0D));
    }
  struct Case {
    int from, to;
    const char* code;
  } cases[] = {
      {7, 0x1E, "\x16\x01\x1e"},          {0x1E, 0x9E, "\x16\x02"},       {0x9E, 0x1E, "\x16\x01\x1e"},
      {-1, 7, "\x16\x01\x07"},            {7, 0x0A, "\x1b[1;32m"},         {0x1D, 0x0D, "\x1b[40m"},
      {0x8A, 0x0A, "\x1b[0;1;32m"},       {7, 0x8A, "\x16\x01\x8a\x16\x02"},
  };
  for (const Case& c : cases) EXPECT_EQ(AvatarAttributeCode(c.from, c.to), c.code) << c.from << " to " << c.to;
}

// From some places (and from nowhere known) to every place on the screen:
// the move gets there, also behind a host that adds a CR before an LF.
TEST(Codes, MovesReachEveryPlaceAndKeepTheirMeaningBehindTheHost) {
  const std::pair<int, int> starts[] = {{0, 1},  {1, 1},   {80, 1}, {1, 10}, {10, 10}, {13, 13}, {40, 12},
                                        {79, 24}, {80, 25}, {2, 9},  {12, 11}, {9, 14}, {1, 25}};
  for (const bool avatar : {false, true})
    for (const auto& [c0, r0] : starts)
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
          Screen s;
          s.SetAvatar(avatar);
          s.Feed(avatar ? AvatarMoveCode(0, 1, std::max(c0, 1), r0) : AnsiMoveCode(0, 1, std::max(c0, 1), r0));
          const std::string code = avatar ? AvatarMoveCode(c0, r0, c, r) : AnsiMoveCode(c0, r0, c, r);
          SCOPED_TRACE(::testing::PrintToString(code) + (avatar ? " AVATAR" : " ANSI"));
          ASSERT_EQ(LineFault(s, code), "");
          Screen behind = s;
          s.Feed(code);
          behind.Feed(WithCrBeforeLf(code));
          ASSERT_EQ(std::pair(s.column(), s.row()), std::pair(c, r)) << "from " << c0 << "," << r0;
          ASSERT_EQ(std::pair(behind.column(), behind.row()), std::pair(c, r)) << "from " << c0 << "," << r0;
        }
  struct Case {
    int c0, r0, c, r;
    const char* code;
  } cases[] = {
      {0, 1, 5, 7, "\x16\x08\x07\x05"},
      {0, 1, 10, 5, "\x16\x08\x05\x09\x16\x06"},          // column 10 is LF
      {0, 1, 13, 13, "\x16\x08\x0c\x0c\x16\x04\x16\x06"},  // row and column 13 are CR
      {30, 13, 1, 14, "\r\n"},
      {1, 9, 1, 13, "\n\n\n\n"},
      {5, 5, 6, 5, "\x16\x06"},
  };
  for (const Case& c : cases) EXPECT_EQ(AvatarMoveCode(c.c0, c.r0, c.c, c.r), c.code) << c.c << "," << c.r;
}

TEST(Codes, AvatarRunsNeverCountTenOrThirteen) {
  for (const unsigned char glyph : {static_cast<unsigned char>('x'), static_cast<unsigned char>(0x16)})
    for (int n = 1; n <= 79; ++n) {
      const std::string run = AvatarRun(glyph, n);
      Screen s;
      s.SetAvatar(true);
      ASSERT_EQ(LineFault(s, run), "") << n;
      s.Feed(run);
      ASSERT_EQ(s.Text(1, 1, n), std::string(static_cast<size_t>(n), static_cast<char>(glyph))) << n;
      ASSERT_EQ(s.column(), n + 1) << n;
      ASSERT_LE(run.size(), glyph == 'x' ? 4u : 6u) << n;
    }
  EXPECT_EQ(AvatarRun('x', 3), "xxx");
  EXPECT_EQ(AvatarRun('x', 10), "\x19x\x09x");
  EXPECT_EQ(AvatarRun(0x19, 13), "\x19\x19\x0b\x19\x19\x02");
}

// The planner counts moves and runs without building them: the counts are
// the codes' lengths, from every place (and from nowhere) to every place.
TEST(Codes, LengthsAreTheCodesLengths) {
  // From places near the awkward rows and columns (10, 13) and the edges.
  for (const int r0 : {1, 2, 5, 9, 10, 11, 13, 14, 24, 25})
    for (const int c0 : {0, 1, 2, 3, 8, 10, 12, 13, 15, 40, 78, 80})
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
          ASSERT_EQ(static_cast<size_t>(AnsiMoveLength(c0, r0, c, r)), AnsiMoveCode(c0, r0, c, r).size())
              << c0 << "," << r0 << " to " << c << "," << r;
          ASSERT_EQ(static_cast<size_t>(AvatarMoveLength(c0, r0, c, r)), AvatarMoveCode(c0, r0, c, r).size())
              << c0 << "," << r0 << " to " << c << "," << r;
        }
  for (const unsigned char glyph : {static_cast<unsigned char>('x'), static_cast<unsigned char>(0x1b)})
    for (int n = 0; n <= 255; ++n) ASSERT_EQ(static_cast<size_t>(AvatarRunLength(glyph, n)), AvatarRun(glyph, n).size());
}

TEST(Codes, GlyphsTheTerminalsShow) {
  // As themselves; ^V, ^Y and ESC as runs of one; the rest as blanks.
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    const bool control = c == 0 || c == 5 || (c >= 7 && c <= 13) || c == 0x16 || c == 0x19 || c == 0x1B;
    EXPECT_EQ(AvatarGlyphByte(b), !control) << c;
    EXPECT_EQ(AvatarShowsGlyph(b), !control || c == 0x16 || c == 0x19 || c == 0x1B) << c;
  }
}

}  // namespace
}  // namespace doorkit
