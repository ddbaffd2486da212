// Screen assertions that read like the screen:
//     EXPECT_TRUE(ScreenReads(h.screen(), 22, 11, "Dieses Spiel gibt es nicht ! "_cp));
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "doorkit/screen.h"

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

}  // namespace doorkit::testing
