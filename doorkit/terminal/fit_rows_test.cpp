/*
 * Checks the choice of rows to leave out, and the way to the shorter screen and back. Numbered
 * draws screens through escape codes, so that each row can be told by its text and the rows meant
 * to go carry nothing. The first test runs a table of choices, mostly ties; the second follows
 * rows and cursor through WithoutRows and WithRowsFrom.
 */
#include "doorkit/terminal/fit_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace doorkit {
namespace {

// A screen whose rows carry their numbers as text, but the rows in `plain`,
// which are drawn with blocks and boxes only.
Screen Numbered(std::vector<int> plain) {
  Screen s;
  for (int r = 1; r <= Screen::kRows; ++r) {
    s.Feed("\x1b[" + std::to_string(r) + ";1H");
    if (std::find(plain.begin(), plain.end(), r) != plain.end()) s.Feed(std::string(79, '\xdb'));
    else s.Feed("Zeile " + std::string(r < 10 ? "0" : "") + std::to_string(r));
  }
  return s;
}

TEST(FitRows, RowsThatCarryLeastAreLeftOutButNeverTheCursorsRow) {
  struct Case {
    const char* what;
    std::vector<int> plain;
    int rows, cursor_row;
    std::vector<int> before, left_out;
  };
  // In the last case 25 - 23 = 2 rows must go; row 5 carries nothing either, but holds the cursor,
  // which leaves 9 and 12.
  const Case cases[] = {
      {"25 rows: none", {3}, 25, 1, {}, {}},
      {"a picture row", {7}, 24, 1, {}, {7}},
      {"the cursor's row is kept: then the last", {7}, 24, 7, {}, {25}},
      {"a tie: the last row first", {4, 25}, 24, 1, {}, {25}},
      {"a tie: then the first", {1, 4}, 24, 9, {}, {1}},
      {"a tie: what was left out before", {4, 25}, 24, 1, {4}, {4}},
      {"two rows fewer", {5, 9, 12}, 23, 5, {}, {9, 12}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RowsToLeaveOut(Numbered(c.plain), c.rows, c.cursor_row, c.before), c.left_out) << c.what;
}

TEST(FitRows, TheShorterScreenHoldsTheOtherRowsInOrderAndGoesBackWhole) {
  Screen full = Numbered({6, 20});
  // Rows 6 and 20 are both above row 22, so the cursor is expected on row 20 of the shorter
  // screen.
  full.Feed("\x1b[22;9H");
  const std::vector<int> out = {6, 20};
  const Screen shorter = WithoutRows(full, out);
  EXPECT_EQ(shorter.rows(), 23);
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(shorter.RowText(r), full.RowText(FullRow(r, out))) << r;
  EXPECT_EQ(shorter.RowText(24), std::string(80, ' '));
  EXPECT_EQ(std::pair(shorter.column(), shorter.row()), std::pair(9, 20));
  EXPECT_EQ(ShownRow(20, out), 19);  // a row left out: the next row shown
  EXPECT_EQ(FullRow(19, out), 21);

  const Screen back = WithRowsFrom(shorter, full, out);
  EXPECT_EQ(back.rows(), Screen::kRows);
  for (int r = 1; r <= Screen::kRows; ++r) EXPECT_EQ(back.RowText(r), full.RowText(r)) << r;
  EXPECT_EQ(std::pair(back.column(), back.row()), std::pair(9, 22));
}

}  // namespace
}  // namespace doorkit
