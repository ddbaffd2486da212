/*
 * Chooses which rows of a full screen a shorter terminal goes without, and converts screens and
 * row numbers between the two forms. RowsToLeaveOut makes the list that the other functions take;
 * the same list must be used both ways, or rows and cursor land in the wrong place. The list has
 * to be ascending, since FullRow depends on it.
 */
#include "doorkit/terminal/fit_rows.h"

#include <algorithm>
#include <tuple>

namespace doorkit {
namespace {

constexpr int kColumns = Screen::kColumns;
constexpr int kRows = Screen::kRows;

// The cells of a row that carry something: no blank, no block or box glyph.
int Carried(const Screen& screen, int row) {
  int n = 0;
  for (int c = 1; c <= kColumns; ++c) {
    const unsigned char ch = screen.At(c, row).ch;
    n += !(ch == ' ' || ch == 0 || ch == 0xFF || (ch >= 0xB0 && ch <= 0xDF));
  }
  return n;
}

bool Contains(const std::vector<int>& rows, int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }

void CopyRow(const Screen& from, int from_row, Screen& to, int to_row) {
  for (int c = 1; c <= kColumns; ++c) to.SetCell(c, to_row, from.At(c, from_row));
}

}  // namespace

int ShownRow(int full_row, const std::vector<int>& left_out) {
  int above = 0;
  for (int r : left_out) above += r < full_row;
  return full_row - above;
}

std::vector<int> RowsToLeaveOut(const Screen& screen, int terminal_rows, int cursor_row,
                                const std::vector<int>& before) {
  // A terminal_rows of 0 or less counts as 1, so at most 24 rows go and the cursor's row remains.
  const int count = kRows - std::clamp(terminal_rows, 1, kRows);
  if (count == 0) return {};
  // Least carried first; then what was left out before, the last row, the
  // first, and lower rows before higher ones.
  std::vector<std::tuple<int, int, int, int>> order;
  for (int r = 1; r <= kRows; ++r) {
    if (r == cursor_row) continue;
    // Tuples compare from the left. With rows 4 and 25 both carrying 0 and neither left out
    // before, (0, 1, 0, -25) sorts ahead of (0, 1, 2, -4), so row 25 goes.
    order.emplace_back(Carried(screen, r), Contains(before, r) ? 0 : 1, r == kRows ? 0 : r == 1 ? 1 : 2, -r);
  }
  std::sort(order.begin(), order.end());
  std::vector<int> rows;
  for (int i = 0; i < count && i < static_cast<int>(order.size()); ++i) rows.push_back(-std::get<3>(order[i]));
  std::sort(rows.begin(), rows.end());
  return rows;
}

int FullRow(int shown_row, const std::vector<int>& left_out) {
  int row = shown_row;
  // With {6, 20}, shown row 19 becomes 20 at the 6 and then 21 at the 20. In descending order it
  // would stop at 20, a row left out.
  for (int r : left_out)  // ascending
    if (r <= row) ++row;
  return row;
}

Screen WithoutRows(const Screen& screen, const std::vector<int>& left_out) {
  Screen shown = screen;
  const int rows = kRows - static_cast<int>(left_out.size());
  for (int r = 1; r <= rows; ++r) CopyRow(screen, FullRow(r, left_out), shown, r);
  shown.SetRows(rows);
  const bool on_a_row_left_out = Contains(left_out, screen.row());
  shown.SetCursor(on_a_row_left_out ? 1 : screen.column(), ShownRow(screen.row(), left_out));
  return shown;
}

Screen WithRowsFrom(const Screen& shown, const Screen& full, const std::vector<int>& left_out) {
  Screen whole = shown;
  whole.SetRows(kRows);
  for (int r = shown.rows(); r >= 1; --r) CopyRow(shown, r, whole, FullRow(r, left_out));
  // Until this loop those rows still hold the copy of `shown`: with {6}, row 6 would repeat what
  // belongs in row 7.
  for (int r : left_out) CopyRow(full, r, whole, r);
  whole.SetCursor(shown.column(), FullRow(shown.row(), left_out));
  return whole;
}

}  // namespace doorkit
