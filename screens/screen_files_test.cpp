// The committed screen files as files: a sysop views and edits them in
// viewers and terminals that wrap at once after column 80 and in those
// that hold the wrap there. Each .AVT shows what its .ANS shows, cell for
// cell, under both; and no AVATAR file erases on a colour (the terminals
// that speak AVATAR erase in black, or in their own colour) but in the
// screen's last cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "doorkit/terminal/screen.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/holding_terminal.h"
#include "screens/fields.h"

namespace screens {
namespace {

namespace fs = std::filesystem;

const fs::path kCommitted = fs::path(VEMO_SOURCE_DIR) / "GRAPH";

// What a cell shows: block glyphs by the colours of their two halves (a
// full block in colour 3 on blue looks as one on black), blanks by their
// background, every other glyph as it is.
std::tuple<int, int, int> Looks(const doorkit::Cell& cell) {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  switch (cell.ch) {
    case ' ': case 0: case 0xFF: return {-1, bg, bg};
    case 0xDB: return {-1, fg, fg};
    case 0xDF: return {-1, fg, bg};
    case 0xDC: return {-1, bg, fg};
    default: return {cell.ch, cell.attr, 0};
  }
}

// The first cell in which the two screens look different, "" if none.
std::string Unlike(const doorkit::Screen& a, const doorkit::Screen& b) {
  for (int r = 1; r <= doorkit::Screen::kRows; ++r)
    for (int c = 1; c <= doorkit::Screen::kColumns; ++c)
      if (Looks(a.At(c, r)) != Looks(b.At(c, r)))
        return "column " + std::to_string(c) + ", row " + std::to_string(r) + ": " + std::to_string(a.At(c, r).ch) +
               "/" + std::to_string(a.At(c, r).attr) + " against " + std::to_string(b.At(c, r).ch) + "/" +
               std::to_string(b.At(c, r).attr);
  return "";
}

doorkit::Screen AtOnce(const std::string& bytes, bool avatar) {
  doorkit::Screen s;
  s.SetAvatar(avatar);
  s.Feed(bytes);
  return s;
}

doorkit::Screen Held(const std::string& bytes, bool avatar) {
  doorkit::testing::HoldingTerminal t;
  t.SetAvatar(avatar);
  t.Feed(bytes);
  return t.screen();
}

TEST(ScreenFiles, EachAvatarFileShowsItsAnsiFileUnderEitherWrap) {
  int files = 0;
  for (const ScreenFields& screen : kScreens) {
    const std::string name(screen.screen);
    const auto ans = doorkit::ReadWholeFile((kCommitted / (name + ".ANS")).string());
    const auto avt = doorkit::ReadWholeFile((kCommitted / (name + ".AVT")).string());
    if (!ans || !avt) continue;
    ++files;
    // The animations' pauses and pages are the door's to play (their
    // screens are checked through the door, frame by frame).
    if (ans->find('\x17') != std::string::npos) continue;
    const doorkit::Screen shown = AtOnce(*ans, false);
    EXPECT_EQ(Unlike(Held(*ans, false), shown), "") << name << ".ANS under a held wrap";
    EXPECT_EQ(Unlike(AtOnce(*avt, true), shown), "") << name << ".AVT";
    EXPECT_EQ(Unlike(Held(*avt, true), shown), "") << name << ".AVT under a held wrap";
  }
  EXPECT_EQ(files, 51);
}

TEST(ScreenFiles, AvatarFilesEraseOnlyOnBlack) {
  for (const ScreenFields& screen : kScreens) {
    const std::string name(screen.screen);
    const auto avt = doorkit::ReadWholeFile((kCommitted / (name + ".AVT")).string());
    if (!avt) continue;
    // Each ^V^G (the rest of the row) against the colour it erases in.
    doorkit::Screen s;
    s.SetAvatar(true);
    for (std::size_t at = 0; at < avt->size(); ++at) {
      const bool erase = at + 1 < avt->size() && (*avt)[at] == '\x16' && (*avt)[at + 1] == '\x07' && !s.InSequence();
      // The last cell of the screen cannot be written (it would scroll): a
      // coloured one there is erased in its colour.
      if (erase && !(s.column() == doorkit::Screen::kColumns && s.row() == doorkit::Screen::kRows)) {
        EXPECT_EQ(s.attribute() & 0x70, 0) << name << ".AVT erases on colour " << int(s.attribute()) << " at byte "
                                           << at;
      }
      s.Feed(std::string_view(*avt).substr(at, 1));
    }
  }
}

}  // namespace
}  // namespace screens
