// The yardstick of what goes on the caller's line: the shortest frame that
// brings the terminal from what it shows to what the door's screen holds,
// written with exactly the codes the door may send (ANSI, or the AVATAR
// subset of doorkit/terminal/codes.h) under the terminal rules of
// doorkit/terminal/frame.h, found by dynamic programming.
//
// The frame is one of these starts, followed by the cells in reading order:
// - over what the terminal shows;
// - a clear (ANSI: ESC[2J in any colour, after which the cursor is not
//   known; AVATAR: ^L in a colour on black, after which the colour is not
//   known), a CR first where the cursor is not known or in column 80;
// - one to three line feeds on the last row, in a colour (AVATAR: on black).
// After it, a shortest path over the states (next cell, cursor certain /
// waiting after column 80 / not known, colour, what the current row shows
// from the next cell on: as before, or blank on a background an erase to
// the end of the row made). Its steps: a cell written (a blank in any
// colour of its background), an AVATAR run of one cell (across the end of a
// row too), an erase to the end of the row (ANSI in the current colour,
// AVATAR on black only), the shortest cursor move on to any later cell up to
// the next one that is to change, the last cell of the screen by an insert,
// and the move to the cursor's place at the end. Colours are those of the
// target's cells and those with another background only; blanks compare
// by what shows (their background; 0 and 255 are blanks).
//
// Every frame it returns is replayed in doorkit::Screen, as sent and with
// a CR put before every LF, and checked cell for cell; a fault aborts.
#pragma once

#include <cstddef>
#include <string>

#include "doorkit/terminal/screen.h"

namespace bench {

struct Rules {
  /// ANSI erases and clears only on black, as ANSI viewers show them (the
  /// rule of the screen files); AVATAR always does.
  bool erase_on_black = false;
  /// The colour the terminal is to be left in (-1: any).
  int end_attribute = -1;
  /// ANSI colours without SGR 22 and 25 (ANSI.SYS knows neither): bright
  /// and blink go off by a reset only, as in the screen files.
  bool no_sgr_22 = false;
};

/// The shortest frame from `shown` (nullptr: not known) to `target`'s cells,
/// the cursor ending at `column`, `row`, and the bells target has rung
/// since `shown`.
std::string OptimalFrame(const doorkit::Screen* shown, bool cursor_known, bool attribute_known,
                         const doorkit::Screen& target, int column, int row, bool avatar, Rules rules = {});

/// Whether two screens show the same: glyphs in their colours, blanks
/// (space, 0, 255, and a byte the terminal takes as a control) on their
/// background.
bool ShowsTheSame(const doorkit::Screen& shown, const doorkit::Screen& target, bool avatar);

}  // namespace bench
