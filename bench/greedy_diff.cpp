/*
 * Turns one screen into another as a stream of terminal bytes, choosing the cheapest step at each
 * changed cell. The wanted cells are fixed once built; what changes on the way sits in a Terminal
 * value, copied so that two ways on can be tried and the shorter output kept. GreedyDiff runs
 * Draw, Corner and Cursor in that order, from a cleared terminal and, if its contents are known,
 * from the uncleared one. Draw stops before the last cell, which Corner handles, and Cursor must
 * come last because the others move the cursor. The winner is compared with the wanted cells
 * before it is returned.
 */
#include "bench/greedy_diff.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "doorkit/terminal/codes.h"

namespace bench {
namespace {

using doorkit::Cell;
using doorkit::Screen;
constexpr int kColumns = Screen::kColumns;
constexpr int kRows = Screen::kRows;
constexpr int kCells = kColumns * kRows;
constexpr int kCorner = kCells - 1;  // row 25, column 80

// The terminal as the diff goes on.
struct Terminal {
  Screen cells;
  // Meaningful while `known` is true. A non-zero wrap_row goes with `known` false: the cursor's
  // place is uncertain, but the next glyph lands on the row below.
  int column = 1, row = 1;
  bool known = false;
  int wrap_row = 0;  // column 80 of this row was written last
  int attr = 7;
  bool attr_known = false;
  std::string out;
};

class Greedy {
 public:
  Greedy(const Screen& target, bool avatar) : avatar_(avatar) {
    for (int i = 0; i < kCells; ++i) {
      Cell c = target.At(i % kColumns + 1, i / kColumns + 1);
      // A character this encoding cannot show becomes a blank here, so later comparisons, the
      // final check included, are against this version and not the raw target.
      if (avatar ? !doorkit::AvatarShowsGlyph(c.ch) : !doorkit::AnsiGlyphByte(c.ch)) c.ch = ' ';
      want_[static_cast<size_t>(i)] = c;
    }
  }

  const Cell& Want(int i) const { return want_[static_cast<size_t>(i)]; }

  void Clear(Terminal& t) const {
    if (avatar_) {
      // An unknown colour or one with background bits is replaced first, so that the clear is not
      // done on a background.
      if (!t.attr_known || (t.attr & 0x70)) Colour(t, 3);
      Emit(t, "\x0c");
      t.attr = 3;
      // The colour counts as unknown after ^L, so the next Colour sends a code even for 3.
      t.attr_known = false;
      t.known = true;
    } else {
      // ESC[2J fills with the current colour, so the commonest colour among the wanted blanks
      // leaves the fewest blanks to draw. On a tie the lowest attribute wins.
      std::array<int, 256> count{};
      for (const Cell& c : want_)
        if (c.ch == ' ') ++count[c.attr];
      int best = 0;
      for (int a = 0; a < 256; ++a)
        if (count[static_cast<size_t>(a)] > count[static_cast<size_t>(best)]) best = a;
      Colour(t, best);
      Emit(t, "\x1b[2J");
      // Terminals differ on whether ESC[2J homes the cursor, so the first positioning has to be an
      // explicit move.
      t.known = false;
    }
    t.column = t.row = 1;
    t.wrap_row = 0;
  }

  // Every cell from `from` up to (not including) `to`, in reading order;
  // `erase`: a blank rest of a row may be erased.
  void Draw(Terminal& t, int from, int to, bool erase = true) const {
    for (int i = from; i < to; ++i) {
      const Cell& w = Want(i);
      if (w == t.cells.At(i % kColumns + 1, i / kColumns + 1)) continue;
      const int row_end = (i / kColumns + 1) * kColumns;  // the row's last cell + 1
      // Tail looks up to column 80 even where `to` ends at column 79 of the last row, because an
      // erase reaches the corner cell too.
      if (erase && Erasable(w) && Tail(i, row_end)) {
        // Erase the rest of the row, or write it: the shorter.
        Terminal erased = t;
        Put(erased, i);
        Colour(erased, w.attr);
        Emit(erased, avatar_ ? "\x16\x07" : "\x1b[K");
        Terminal written = t;
        // Passing false for `erase` keeps the recursion one level deep.
        Draw(written, i, std::min(row_end, to), false);
        // Each with the way on to the next cell that changes.
        const int next = NextChanged(t, std::min(row_end, to), to);
        t = erased.out.size() + WayOn(erased, next) <= written.out.size() + WayOn(written, next) ? erased : written;
        // The loop's own increment then steps to the first cell not yet handled.
        i = std::min(row_end, to) - 1;
        continue;
      }
      Put(t, i);
      Colour(t, w.attr);
      int n = 1;
      if (avatar_) {
        // The run reaches only as far as the last cell that differs: if ten equal cells lie ahead
        // and just the first and sixth are wrong, n is 6 and the four between are rewritten. The
        // limit of 255 keeps the count within one byte.
        for (int k = 1; i + k < to && k < 255 && Want(i + k) == w; ++k)
          if (!(Want(i + k) == t.cells.At((i + k) % kColumns + 1, (i + k) / kColumns + 1))) n = k + 1;
        // A run code takes three bytes, so up to three one-byte glyphs cost no more when written
        // singly.
        if (n < 4) n = 1;
      }
      Write(t, i, n);
      i += n - 1;
    }
  }

  // Writing column 80 of the last row could scroll the screen. So the corner's cell is written at
  // column 79 and pushed right by inserting the wanted column 79 cell before it. AVATAR ends with
  // a cursor-left, hence the different final column.
  void Corner(Terminal& t) const {
    const Cell& w = Want(kCorner);
    if (w == t.cells.At(kColumns, kRows)) return;
    if (Erasable(w)) {
      Put(t, kCorner);
      Colour(t, w.attr);
      Emit(t, avatar_ ? "\x16\x07" : "\x1b[K");
      return;
    }
    const Cell& before = Want(kCorner - 1);
    Put(t, kCorner - 1);
    Colour(t, w.attr);
    Write(t, kCorner - 1, 1, &w);
    Colour(t, before.attr);
    std::string insert = avatar_ ? "\x16\x05\x16\x09" : "\b\x1b[@";
    insert += Glyph(before);
    if (avatar_) insert += "\x16\x05";
    Emit(t, insert);
    t.column = avatar_ ? kColumns - 1 : kColumns;
    t.row = kRows;
    t.known = true;
  }

  void Cursor(Terminal& t, int column, int row) const {
    const int i = (row - 1) * kColumns + column - 1;
    Put(t, i);
    // Put may send nothing when the goal is column 1 just after a full row, as the next glyph
    // would wrap there. No glyph follows here, so the move must be sent.
    if (!t.known) Move(t, column, row);
  }

 private:
  int NextChanged(const Terminal& t, int from, int to) const {
    for (int k = from; k < to; ++k)
      if (!(Want(k) == t.cells.At(k % kColumns + 1, k / kColumns + 1))) return k;
    return -1;
  }
  // Takes the terminal by value: the trial Put must not touch the caller's state.
  size_t WayOn(Terminal t, int next) const {
    if (next < 0) return 0;
    const size_t before = t.out.size();
    Put(t, next);
    return t.out.size() - before;
  }

  // In AVATAR a blank on a coloured background is written out: 0x1F has background bits (0x10) and
  // is refused, 0x07 is accepted.
  bool Erasable(const Cell& c) const { return c.ch == ' ' && (!avatar_ || !(c.attr & 0x70)); }
  bool Tail(int from, int row_end) const {
    for (int k = from; k < row_end; ++k)
      if (!(Want(k) == Want(from))) return false;
    return true;
  }

  std::string Glyph(const Cell& c) const {
    const char ch = static_cast<char>(c.ch);
    if (avatar_ && !doorkit::AvatarGlyphByte(c.ch)) return std::string{'\x19', ch, '\x01'};
    return std::string(1, ch);
  }

  // Feeding the same bytes to the model keeps `cells` equal to what `out` produces. Cursor and
  // colour fields are left to the callers.
  void Emit(Terminal& t, const std::string& bytes) const {
    t.out += bytes;
    t.cells.Feed(bytes);
  }

  std::string ColourCode(int from, int to) const {
    return avatar_ ? doorkit::AvatarAttributeCode(from, to) : doorkit::AnsiAttributeCode(from, to);
  }

  void Colour(Terminal& t, int a) const {
    if (t.attr_known && t.attr == a) return;
    Emit(t, ColourCode(t.attr_known ? t.attr : -1, a));
    t.attr = a;
    t.attr_known = true;
  }

  std::string MoveCode(const Terminal& t, int column, int row) const {
    // Columns start at 1, so 0 stands for an unknown position.
    const int from = t.known ? t.column : 0;
    return avatar_ ? doorkit::AvatarMoveCode(from, t.row, column, row) : doorkit::AnsiMoveCode(from, t.row, column, row);
  }

  void Move(Terminal& t, int column, int row) const {
    Emit(t, MoveCode(t, column, row));
    t.column = column;
    t.row = row;
    t.known = true;
    t.wrap_row = 0;
  }

  // The cursor to cell i: a move, or the cells before it on its row written again.
  void Put(Terminal& t, int i) const {
    const int column = i % kColumns + 1, row = i / kColumns + 1;
    if (t.known && t.column == column && t.row == row) return;
    int from = 0;
    if (t.wrap_row && t.wrap_row + 1 == row) from = 1;
    else if (t.known && t.row == row && t.column < column) from = t.column;
    // Rewriting is harmless because cells earlier on the row already hold their wanted content.
    // Going from column 5 to 8 in one colour costs three glyphs, which beats a four-byte ESC[3C;
    // on a tie the move is taken.
    if (from) {
      size_t cost = 0;
      int attr = t.attr;
      bool known = t.attr_known;
      for (int c = from; c < column; ++c) {
        const Cell& w = Want((row - 1) * kColumns + c - 1);
        if (!known || attr != w.attr) cost += ColourCode(known ? attr : -1, w.attr).size();
        cost += Glyph(w).size();
        attr = w.attr;
        known = true;
      }
      if (cost < MoveCode(t, column, row).size()) {
        for (int c = from; c < column; ++c) {
          const int k = (row - 1) * kColumns + c - 1;
          Colour(t, Want(k).attr);
          Write(t, k, 1);
        }
        return;
      }
    }
    Move(t, column, row);
  }

  // n copies of cell i's wanted cell from cell i on (the cursor is there, or
  // waits after column 80 of the row above).
  void Write(Terminal& t, int i, int n, const Cell* cell = nullptr) const {
    const Cell& w = cell ? *cell : Want(i);
    Emit(t, avatar_ && n > 1 ? doorkit::AvatarRun(w.ch, n) : [&] {
      std::string s;
      for (int k = 0; k < n; ++k) s += Glyph(w);
      return s;
    }());
    const int end = i + n;  // the cell after the last written
    // With i = 78 and n = 2, end is 80: row 1 is full, so wrap_row becomes 1 and the position
    // unknown.
    if (end % kColumns == 0) {
      t.wrap_row = end / kColumns;
      t.known = false;
    } else {
      t.column = end % kColumns + 1;
      t.row = end / kColumns + 1;
      t.known = true;
      t.wrap_row = 0;
    }
  }

  bool avatar_;
  std::array<Cell, kCells> want_;
};

}  // namespace

std::string GreedyDiff(const Screen* shown, bool cursor_known, bool attribute_known, const Screen& target, int column,
                       int row, bool avatar) {
  const Greedy g(target, avatar);
  Terminal start;
  start.cells.SetAvatar(avatar);
  if (shown) {
    start.cells = *shown;
    // The copy brought along the mode of `shown`, so it is set again.
    start.cells.SetAvatar(avatar);
    start.column = shown->column();
    start.row = shown->row();
    start.known = cursor_known;
    start.attr = shown->attribute();
    start.attr_known = attribute_known;
  }
  auto finish = [&](Terminal t) {
    g.Draw(t, 0, kCorner);
    g.Corner(t);
    g.Cursor(t, column, row);
    return t;
  };
  Terminal cleared = start;
  g.Clear(cleared);
  Terminal best = finish(cleared);
  if (shown) {
    Terminal over = finish(start);
    if (over.out.size() < best.out.size()) best = over;
  }
  // The diff must make the target.
  for (int i = 0; i < kCells; ++i)
    if (!(best.cells.At(i % kColumns + 1, i / kColumns + 1) == g.Want(i)) || best.cells.column() != column ||
        best.cells.row() != row) {
      std::fprintf(stderr, "greedy diff misses cell %d,%d\n", i % kColumns + 1, i / kColumns + 1);
      std::abort();
    }
  return best.out;
}

}  // namespace bench
