// The door's 25-row screens on a terminal with fewer rows (SyncTERM's or
// qodem's status line leaves 24): the rows that carry the least are left
// out, and the others are shown in order, so every row the caller sees is
// a row of the true screen and nothing he needs is lost.
//
// What a row carries is its text: letters, digits, signs and markers count,
// blanks and the block and box-drawing glyphs of the pictures do not. The
// cursor's row is never left out, and a row left out in the frame before is
// kept out while no other carries less, so the picture does not jump.
#pragma once

#include <vector>

#include "doorkit/terminal/screen.h"

namespace doorkit {

/// The rows (ascending) of `screen` to leave out on a terminal of
/// `terminal_rows` rows, never `cursor_row`; none on 25. `before`: those
/// left out last time.
std::vector<int> RowsToLeaveOut(const Screen& screen, int terminal_rows, int cursor_row,
                                const std::vector<int>& before);

/// `screen` as the shorter terminal is to show it: the rows but those left
/// out, in order, the cursor on its row (a cursor on a row left out stands
/// at the start of the next row shown).
Screen WithoutRows(const Screen& screen, const std::vector<int>& left_out);

/// Where a row of the shorter terminal stands in the full screen, and the
/// other way round (a row left out: the next row shown).
int FullRow(int shown_row, const std::vector<int>& left_out);
int ShownRow(int full_row, const std::vector<int>& left_out);

/// The full screen whose shorter form `shown` is, the rows left out taken
/// from `full`.
Screen WithRowsFrom(const Screen& shown, const Screen& full, const std::vector<int>& left_out);

}  // namespace doorkit
