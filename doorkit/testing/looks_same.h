// Cells as the caller sees them.
#pragma once

#include "doorkit/terminal/screen.h"

namespace doorkit::testing {

/// The two cells look the same: a glyph in its colour, a blank (space, 0,
/// 255) on its background (its foreground and blink show nothing).
inline bool LooksSame(const Cell& x, const Cell& y) {
  auto blank = [](unsigned char ch) { return ch == ' ' || ch == 0 || ch == 0xFF; };
  return blank(x.ch) && blank(y.ch) ? (x.attr & 0x70) == (y.attr & 0x70) : x == y;
}

}  // namespace doorkit::testing
