// The yardstick of what goes on the caller's line: a greedy shortest diff
// of the same change, written with the same codes as the frames (the
// AVATAR subset of doorkit/terminal/codes.h), but planned cell after cell.
//
// From what the terminal shows to the target, in reading order: at each
// cell that is to change, the cheapest way there from where the cursor is
// (a move, or the cells in between written again, also on from column 80
// into the next row), the cheapest colour change, in AVATAR a run where
// the cells ahead repeat (across the end of a row too), and an erase where
// the rest of the row is to be blank in one colour and the erase is shorter
// than the cells still to write there; the last cell of the screen by an
// insert. All of that once over what the terminal shows and once after a
// clear, the shorter counts. A terminal whose contents are not known gets
// the colour reset and a clear.
#pragma once

#include <cstddef>
#include <string>

#include "doorkit/terminal/screen.h"

namespace bench {

/// The diff's bytes from `shown` (nullptr: not known) to `target`'s cells,
/// the cursor ending at `column`, `row`. Checked: fed to a copy of
/// `shown`, they make `target`.
std::string GreedyDiff(const doorkit::Screen* shown, bool cursor_known, bool attribute_known,
                       const doorkit::Screen& target, int column, int row, bool avatar);

}  // namespace bench
