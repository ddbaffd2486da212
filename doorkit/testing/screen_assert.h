// Screen assertions that read like the screen:
//     EXPECT_TRUE(ScreenReads(h.screen(), 22, 11, "Dieses Spiel gibt es nicht ! "_cp));
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/looks_same.h"

namespace doorkit::testing {

/// Row `row` from `column` shows `cp437_text`; on failure the whole screen is printed.
inline ::testing::AssertionResult ScreenReads(const Screen& screen, int row, int column,
                                              std::string_view cp437_text) {
  std::string shown = screen.Text(row, column, static_cast<int>(cp437_text.size()));
  if (shown == cp437_text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " from column " << column << " reads \"" << shown
                                       << "\", not \"" << cp437_text << "\"\n"
                                       << screen.Dump();
}

/// The picture a screen file (ANSI, or AVATAR with `avatar`) draws on a
/// blank screen; its pauses (byte 23) and end mark (26) draw nothing.
inline Screen PictureOf(std::string_view file, bool avatar = false) {
  Screen picture;
  picture.SetAvatar(avatar);
  for (char c : file)
    if (picture.InSequence() || (c != '\x17' && c != '\x1a')) picture.Feed(std::string_view(&c, 1));
  return picture;
}

/// The screen shows `picture` but for at most `others` cells (the door's
/// writes over it); a blank shows only its background.
inline ::testing::AssertionResult ShowsPicture(const Screen& screen, const Screen& picture, int others = 200) {
  int differ = 0;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c) differ += !LooksSame(screen.At(c, r), picture.At(c, r));
  if (differ <= others) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " cells differ from the picture\n"
                                       << screen.Dump() << "\nthe picture:\n"
                                       << picture.Dump();
}

}  // namespace doorkit::testing
