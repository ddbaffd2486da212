// The local console: shows the screen model on the sysop's own terminal.
//
// The sysop's terminal is an xterm-like UTF-8 terminal. A frame is a pure
// function of the last frame and the next screen: only cells that changed
// are sent, each move and colour code only when it changes something, and
// the cursor ends where the screen's cursor is. CP437 becomes UTF-8 with the
// PC glyphs for 1-31 and 127; PC colours use SGR 30-37 and 40-47, bright
// foregrounds 90-97, blink 5.
#pragma once

#include <array>
#include <string>

#include "doorkit/terminal/screen.h"

namespace doorkit {

class LocalRenderer {
 public:
  /// The bytes that bring the terminal from the last frame to `next`; the
  /// first frame (and the one after Invalidate) clears and draws everything.
  std::string Render(const Screen& next);
  /// Makes the next frame a full redraw (the terminal's contents are lost).
  void Invalidate() { valid_ = false; }

 private:
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_{};
  int column_ = 1;     // cursor after the last frame
  int row_ = 1;
  int attr_ = -1;      // the terminal's colours after the last frame; -1 unknown
  bool valid_ = false;
};

}  // namespace doorkit
