// The optimal encoder on cases small enough to check by hand, and on
// random screens against the door's own frames (which it may never lose to
// where the door keeps to reading order).
#include "bench/optimal_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "doorkit/terminal/frame.h"

namespace bench {
namespace {

using doorkit::Screen;

// A screen from ANSI bytes (AVATAR on for the AVATAR cases, as the door's terminal is).
Screen Fed(const std::string& bytes, bool avatar = false, int column = 0, int row = 0) {
  Screen s;
  s.SetAvatar(avatar);
  s.Feed(bytes);
  if (column) s.SetCursor(column, row);
  return s;
}

TEST(OptimalEncoder, HandCheckedCases) {
  struct Case {
    const char* what;
    bool avatar;
    std::string shown, target;  // bytes fed to a fresh screen; the target's cursor is where the frame ends
    std::string frame;
  };
  const Case cases[] = {
      {"two letters where the cursor stands", false, "", "AB", "AB"},
      {"the rest of a row on blue: a colour and an erase, the cursor stays", false, "\x1b[3;1H",
       "\x1b[3;1H\x1b[44m\x1b[K", "\x1b[44m\x1b[K"},
      {"a blank differing only in its hidden colour is left alone", false, "\x1b[44;33m \x1b[H",
       "\x1b[44;31m \x1b[H", ""},
      {"a row of blue blanks around a word: erase in blue, jump over, write", false, "\x1b[2;1H",
       "\x1b[2;1H\x1b[44m\x1b[K\x1b[70Cab\x1b[2;1H", "\x1b[44m\x1b[K\x1b[70Cab\r"},
      {"AVATAR: twenty glyphs as one run", true, "", "xxxxxxxxxxxxxxxxxxxx", "\x19x\x14"},
      {"AVATAR: column 10 is reached from column 9 by writing its blank", true, "",
       "\x16\x08\x05\x0ax", "\x16\x08\x05\x09 x"},
  };
  for (const Case& c : cases) {
    const Screen shown = Fed(c.shown, c.avatar);
    const Screen target = Fed(c.target, c.avatar);
    EXPECT_EQ(OptimalFrame(&shown, true, true, target, target.column(), target.row(), c.avatar), c.frame) << c.what;
  }
  // The last cell of the screen, which writing would scroll: written at
  // column 79 and pushed right by an insert.
  const Screen shown = Fed("\x1b[25;79H");
  Screen target = shown;
  target.SetCell(80, 25, {'Z', 7});
  target.SetCursor(80, 25);
  EXPECT_EQ(OptimalFrame(&shown, true, true, target, 80, 25, false), "Z\b\x1b[@ ");
}

// Random screens of texts, runs and coloured blank stretches: the frames
// replay to the target (the encoder checks that itself) and are never
// longer than the door's.
TEST(OptimalEncoder, NeverLongerThanTheDoorsFrame) {
  std::mt19937 rng(29);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const unsigned char attrs[] = {7, 3, 0x1E, 0x17, 0x70, 0x0C, 0x0A, 0x4F};
  auto scribble = [&](Screen& s, int strokes) {
    for (int k = 0; k < strokes; ++k) {
      const int row = 1 + below(25), from = 1 + below(80), length = 1 + below(40);
      const unsigned char attr = attrs[below(8)];
      const unsigned char ch = below(3) == 0 ? ' ' : static_cast<unsigned char>("ab\xc4\xdb"[below(4)]);
      for (int c = from; c < from + length && c <= 80; ++c) s.SetCell(c, row, {ch, attr});
    }
  };
  for (const bool avatar : {false, true})
    for (int round = 0; round < 4; ++round) {
      Screen target;
      target.SetAvatar(avatar);
      scribble(target, 20);
      doorkit::FrameRenderer door(avatar);
      const doorkit::Frame first = door.Render(target);
      door.Sent(first.bytes, first.cuts.back());
      const std::string optimal_first = OptimalFrame(nullptr, false, false, target, target.column(), target.row(), avatar);
      EXPECT_LE(optimal_first.size(), first.bytes.size()) << (avatar ? "AVATAR" : "ANSI") << " first frame " << round;
      Screen next = target;
      scribble(next, 1 + below(6));
      next.SetCursor(1 + below(80), 1 + below(25));
      const Screen shown = door.shown();
      const doorkit::Frame frame = door.Render(next);
      const std::string optimal = OptimalFrame(&shown, true, true, next, next.column(), next.row(), avatar);
      EXPECT_LE(optimal.size(), frame.bytes.size()) << (avatar ? "AVATAR" : "ANSI") << " round " << round;
    }
}

// The screen files as short as their cells allow: each within 1.05 of the
// shortest encoding of what it shows (erasing on black only, as ANSI
// viewers do, with the colour codes ANSI.SYS knows, and ending in the
// file's colour and place), taken frame by frame where a file pauses or
// waits for a key between pictures.
TEST(OptimalEncoder, ScreenFilesAreWithinFivePercentOfTheShortest) {
  namespace fs = std::filesystem;
  const fs::path graph = fs::path(VEMO_SOURCE_DIR) / "GRAPH";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(graph)) {
    if (entry.path().extension() != ".ANS") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    // The pictures between pauses (23) and waits for a key (1).
    size_t shortest = 0, at = 0;
    Screen screen;
    bool known = false;
    while (at <= bytes.size()) {
      size_t end = bytes.find_first_of(std::string("\x17\x01\x1a", 3), at);
      if (end == std::string::npos) end = bytes.size();
      const Screen before = screen;
      screen.Feed(std::string_view(bytes).substr(at, end - at));
      const bool last = end == bytes.size();
      Rules rules{.erase_on_black = true, .end_attribute = last ? screen.attribute() : -1, .no_sgr_22 = true};
      if (end > at)
        shortest += OptimalFrame(known ? &before : nullptr, true, true, screen, screen.column(), screen.row(), false, rules)
                        .size();
      // A wait for a key ends a page: the next is drawn on a clear screen.
      known = end < bytes.size() && bytes[end] != '\x01';
      if (last) break;
      ++shortest;  // the pause or wait itself
      at = end + 1;
    }
    ++files;
    const double ratio = static_cast<double>(bytes.size()) / static_cast<double>(shortest);
    EXPECT_LE(ratio, 1.05) << entry.path().filename().string() << ": " << bytes.size() << " bytes, the shortest "
                           << shortest;
    std::printf("  %-14s %6zu %6zu  %5.3f\n", entry.path().filename().string().c_str(), bytes.size(), shortest, ratio);
  }
  EXPECT_GT(files, 40);
}

}  // namespace
}  // namespace bench
