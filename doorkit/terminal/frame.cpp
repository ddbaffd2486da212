#include "doorkit/terminal/frame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "doorkit/terminal/codes.h"

namespace doorkit {
namespace {

constexpr int kColumns = Screen::kColumns;
constexpr int kRows = Screen::kRows;
// Below this many changed cells a clear first is not tried: it would hardly be shorter.
constexpr int kClearWorthTrying = 16;
// Below this many (a fifth of the screen) no layered drawing: it pays on whole pictures.
constexpr int kLayersWorthTrying = 400;

using Cells = std::array<Cell, kColumns * kRows>;

int Index(int column, int row) { return (row - 1) * kColumns + column - 1; }

// Glyphs that draw nothing: a cell of one shows only its background.
bool Blank(unsigned char ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Whether two cells look the same on the terminal: a glyph in its colour,
// a blank on its background (its foreground and blink show nothing).
bool Looks(const Cell& a, const Cell& b) {
  return a == b || (Blank(a.ch) && Blank(b.ch) && ((a.attr ^ b.attr) & 0x70) == 0);
}

// Rows compare whole (a row of a Screen is 80 cells in a row of memory),
// then cell by cell where the bytes differ.
static_assert(sizeof(Cell) == 2);
bool SameRow(const Cells& want, int want_row, const Screen& shown, int shown_row) {
  const Cell* w = &want[static_cast<size_t>(Index(1, want_row))];
  const Cell* s = &shown.At(1, shown_row);
  if (std::memcmp(w, s, sizeof(Cell) * kColumns) == 0) return true;
  for (int c = 0; c < kColumns; ++c)
    if (!Looks(w[c], s[c])) return false;
  return true;
}

bool OnBlack(int attr) { return (attr & 0x70) == 0; }

// The colour writing `cell` takes from colour `from`: -1 (none) for a
// blank on the background `from` has.
int ColourFor(const Cell& cell, int from, bool from_known) {
  if (from_known && Blank(cell.ch) && ((from ^ cell.attr) & 0x70) == 0) return -1;
  return cell.attr;
}

// The terminal as a frame goes on: where its cursor is (and whether that is
// certain) and its colour (and whether that is).
struct Cursor {
  int column = 1;
  int row = 1;
  bool known = false;
  int attr = 7;
  bool attr_known = false;
  // Column 80 of this row was the last cell written: the next glyph goes to
  // column 1 of the row below (at once or held, depending on the terminal).
  int wrap_row = 0;
  // The terminal's last row (Screen::kRows, or fewer on a shorter one).
  int last_row = kRows;
};

// The length of the colour change from `from` (-1: not known) to `to`, in
// ANSI or AVATAR; counted once.
size_t ColourLength(bool avatar, int from, int to) {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(2 * 257 * 256);
    for (int m = 0; m < 2; ++m)
      for (int f = -1; f < 256; ++f)
        for (int a = 0; a < 256; ++a)
          t[static_cast<size_t>((m * 257 + f + 1) * 256 + a)] = static_cast<uint8_t>(
              (m ? AvatarAttributeCode(f, a) : AnsiAttributeCode(f, a)).size());
    return t;
  }();
  if (from == to) return 0;
  return table[static_cast<size_t>(((avatar ? 1 : 0) * 257 + from + 1) * 256 + to)];
}

// Part of a frame: whole codes, their cuts, the cursor after them.
struct Draft {
  std::string bytes;
  std::vector<Frame::Cut> cuts;
  Cursor end;
};

// Writes codes into a draft, keeping the cursor and colour they leave.
class Drafter {
 public:
  Drafter(bool avatar, const Cursor& start) : avatar_(avatar) { d_.end = start; }

  Draft& draft() { return d_; }
  const Cursor& cursor() const { return d_.end; }

  void Emit(std::string_view bytes) {
    if (bytes.empty()) return;
    d_.bytes += bytes;
    d_.cuts.push_back({d_.bytes.size(), d_.end.known, d_.end.attr_known});
  }

  void Attribute(int a) {
    Cursor& c = d_.end;
    if (c.attr_known && c.attr == a) return;
    std::string code = AttributeCode(c.attr_known ? c.attr : -1, a);
    c.attr = a;
    c.attr_known = true;
    Emit(code);
  }

  std::string AttributeCode(int from, int to) const {
    return avatar_ ? AvatarAttributeCode(from, to) : AnsiAttributeCode(from, to);
  }
  // What a colour change costs from the draft's colour; none to -1.
  size_t AttributeSize(int from, bool from_known, int to) const {
    if (to < 0 || (from_known && from == to)) return 0;
    return ColourLength(avatar_, from_known ? from : -1, to);
  }

  size_t GlyphSize(unsigned char c) const { return avatar_ && !AvatarGlyphByte(c) ? 3 : 1; }

  // The colour a cell needs, where it needs one.
  void ColourOf(const Cell& cell) {
    const int a = ColourFor(cell, d_.end.attr, d_.end.attr_known);
    if (a >= 0) Attribute(a);
  }

  // One cell at the cursor (a cell AVATAR cannot show is a blank already).
  void Glyph(const Cell& cell) {
    ColourOf(cell);
    const char c = static_cast<char>(cell.ch);
    Advance(1);
    if (avatar_ && !AvatarGlyphByte(cell.ch)) Emit(std::string{'\x19', c, '\x01'});
    else Emit(std::string_view(&c, 1));
  }

  // `count` copies of a cell (AVATAR), on the cursor's row.
  void Run(const Cell& cell, int count) {
    ColourOf(cell);
    Advance(count);
    Emit(AvatarRun(cell.ch, count));
  }

  // What a move from the cursor to column, row costs (none where writing
  // after column 80 goes on there).
  size_t WayTo(int column, int row) const {
    const Cursor& c = d_.end;
    if (c.wrap_row != 0 && c.wrap_row + 1 == row && column == 1) return 0;
    return MoveSize(column, row);
  }

  void EraseToEnd() { Emit(avatar_ ? std::string_view("\x16\x07", 2) : std::string_view("\x1b[K")); }

  void MoveTo(int column, int row) {
    Cursor& c = d_.end;
    if (c.known && c.column == column && c.row == row) return;
    std::string code = MoveCode(column, row);
    c.column = column;
    c.row = row;
    c.known = true;
    c.wrap_row = 0;
    Emit(code);
  }

  // The cursor to `column` of `row`: by a move, or from a place on the row
  // (where the cursor is, column 1, a few cells before) over the cells in
  // between by writing them again as they are to be, whichever is shortest;
  // right after column 80 of the row above, from its column 1 on.
  void Reach(int column, int row, const Cells& want, bool to_write = true) {
    const Cursor c = d_.end;
    if (c.known && c.column == column && c.row == row) return;
    if (to_write && c.wrap_row != 0 && c.wrap_row + 1 == row && column == 1) return;  // the glyph goes there
    // Each way with the colour change the cell there then needs (none
    // where the cursor is only to stand there).
    const Cell* next = to_write ? &want[Index(column, row)] : nullptr;
    size_t best = MoveSize(column, row) + (next ? AttributeSize(c.attr, c.attr_known, ColourFor(*next, c.attr, c.attr_known)) : 0);
    int best_from = 0;       // 0: the move
    bool best_moves = false;  // a move to best_from first
    auto consider = [&](int from, bool moves) {
      if (from < 1 || from >= column) return;
      const size_t move = moves ? MoveSize(from, row) : 0;
      if (move >= best) return;
      const size_t cost = move + RewriteCost(from, column, row, want, best - move, next);
      if (cost < best) {
        best = cost;
        best_from = from;
        best_moves = moves;
      }
    };
    if (c.wrap_row != 0 && c.wrap_row + 1 == row) consider(1, false);
    if (c.known && c.row == row) consider(c.column, false);
    // Rewriting costs at least a byte a cell (but AVATAR runs): no landing
    // further back than the best so far.
    const int reach_back = avatar_ ? kColumns : static_cast<int>(best);
    if (column - 1 < reach_back) consider(1, true);
    // A few cells back: where the place is one a move cannot take at once
    // (AVATAR's rows and columns 10 and 13), or a shorter number.
    const bool awkward = avatar_ ? (column == 10 || column == 13 || row == 10 || row == 13) : column >= 10;
    if (awkward)
      for (int k = 1; k <= 3; ++k) consider(column - k, true);
    if (best_from == 0) {
      MoveTo(column, row);
      return;
    }
    if (best_moves) MoveTo(best_from, row);
    Rewrite(best_from, column, row, want);
  }

 private:
  // Cells `from` up to `to` of `row` as they are to be: glyphs, and (AVATAR)
  // runs where four or more repeat.
  template <typename Sink>
  void Stretch(int from, int to, int row, const Cells& want, Sink&& sink) const {
    for (int x = from; x < to;) {
      const Cell& cell = want[Index(x, row)];
      int n = 1;
      if (avatar_)
        while (x + n < to && Looks(want[Index(x + n, row)], cell)) ++n;
      if (n < 4) n = 1;
      sink(cell, n);
      x += n;
    }
  }
  size_t RewriteCost(int from, int to, int row, const Cells& want, size_t enough, const Cell* next) const {
    size_t cost = 0;
    int attr = d_.end.attr;
    bool known = d_.end.attr_known;
    Stretch(from, to, row, want, [&](const Cell& cell, int n) {
      if (cost >= enough) return;
      const int a = ColourFor(cell, attr, known);
      cost += AttributeSize(attr, known, a) +
              (n > 1 ? static_cast<size_t>(AvatarRunLength(cell.ch, n)) : GlyphSize(cell.ch));
      if (a >= 0) attr = a, known = true;
    });
    return cost + (next ? AttributeSize(attr, known, ColourFor(*next, attr, known)) : 0);
  }
  void Rewrite(int from, int to, int row, const Cells& want) {
    Stretch(from, to, row, want, [&](const Cell& cell, int n) {
      if (n > 1) Run(cell, n);
      else Glyph(cell);
    });
  }

  void Advance(int n) {
    Cursor& c = d_.end;
    if (c.wrap_row != 0) {  // the glyph goes to the next row
      c.column = 1;
      c.row = c.wrap_row + 1;
      c.known = true;
      c.wrap_row = 0;
    }
    c.column += n;
    if (c.column > kColumns + 1) {
      // An AVATAR run on into the next row: the glyphs after column 80 went there.
      c.column -= kColumns;
      c.row = std::min(c.row + 1, c.last_row);
    } else if (c.column > kColumns) {
      // Column 80 was written: wrapped or not, depending on the terminal,
      // until the next glyph.
      c.wrap_row = c.row;
      c.column = 1;
      c.row = std::min(c.row + 1, c.last_row);
      c.known = false;
    }
  }

  std::string MoveCode(int column, int row) const {
    const Cursor& c = d_.end;
    const int from = c.known ? c.column : 0;
    return avatar_ ? AvatarMoveCode(from, c.row, column, row) : AnsiMoveCode(from, c.row, column, row);
  }
  size_t MoveSize(int column, int row) const {
    const Cursor& c = d_.end;
    const int from = c.known ? c.column : 0;
    return static_cast<size_t>(avatar_ ? AvatarMoveLength(from, c.row, column, row)
                                       : AnsiMoveLength(from, c.row, column, row));
  }

  bool avatar_;
  Draft d_;
};

// Draws a frame onto `work`, a model of the terminal, from cursor `cur`.
class Planner {
 public:
  // `exact`: each row by the shortest path over it too (RowPath), not only
  // by the quick drafts.
  Planner(bool avatar, Screen work, const Cursor& cur, const Cells& want, bool exact = false)
      : avatar_(avatar), exact_(exact), work_(std::move(work)), want_(want), last_(work_.rows()) {
    out_.end = cur;
    out_.end.last_row = last_;
  }

  Draft& out() { return out_; }

  // Everything, over what the terminal shows, then the cursor. Layered
  // (AVATAR): the rows' backgrounds first, with what is written in their
  // colours, then the rest colour by colour, as a picture with fields is
  // drawn.
  void Draw(int column, int row, bool layered = false) {
    std::vector<int> later;  // cells left for the second pass
    for (int r = 1; r <= last_; ++r) DrawRow(r, layered ? &later : nullptr);
    if (!later.empty()) DrawLater(later);
    DrawCorner();
    Drafter d(avatar_, out_.end);
    d.Reach(column, row, want_, false);
    if (!d.cursor().known) d.MoveTo(column, row);  // not left waiting for the wrap
    Commit(d.draft());
  }

  // A clear first, never from column 80. ANSI clears in the colour most of
  // the blanks are to have; AVATAR in a colour on black (qodem clears in the
  // colour it has, AVT/0 in colour 3), after which the terminal's colour is
  // not known (qodem: 7).
  void Clear() {
    Drafter d(avatar_, out_.end);
    // qodem's clear leaves column 80 as it was when the cursor stands there.
    if (!d.cursor().known || d.cursor().column == kColumns) {
      d.draft().end.column = 1;
      d.draft().end.wrap_row = 0;
      d.Emit("\r");
    }
    if (avatar_) {
      const Cursor& c = d.cursor();
      if (!c.attr_known || !OnBlack(c.attr)) d.Attribute(3);
      d.draft().end = Cursor{1, 1, true, 3, false, 0, last_};
      d.Emit("\x0c");
    } else {
      d.ColourOf(Cell{' ', static_cast<unsigned char>(MostCommonBlank())});
      Cursor& c = d.draft().end;
      c = Cursor{1, 1, false, c.attr, true, 0, last_};  // xterm-like terminals do not home on 2J
      d.Emit("\x1b[2J");
    }
    Commit(d.draft());
  }

  // Up by `lines` from the bottom row, the new rows blank in the colour the
  // last row is to have. False where AVATAR cannot (qodem's new rows are
  // black).
  bool Scroll(int lines) {
    const int attr = Want(kColumns, last_).attr;
    if (avatar_ && !OnBlack(attr)) return false;
    Drafter d(avatar_, out_.end);
    d.MoveTo(1, last_);
    d.Attribute(attr);
    d.Emit(std::string(static_cast<size_t>(lines), '\n'));
    Commit(d.draft());
    return true;
  }

  int Changed() const {
    int n = 0;
    for (int r = 1; r <= last_; ++r)
      if (!SameRow(want_, r, work_, r))
        for (int c = 1; c <= kColumns; ++c) n += !Looks(want_[Index(c, r)], work_.At(c, r));
    return n;
  }

 private:
  const Cell& Want(int column, int row) const { return want_[Index(column, row)]; }

  // The colour of the background most blanks are to have: of the blanks on
  // it, the colour most have.
  int MostCommonBlank() const {
    std::array<int, 8> on{};
    std::array<int, 256> count{};
    for (const Cell& c : want_)
      if (Blank(c.ch)) ++on[(c.attr >> 4) & 7], ++count[c.attr];
    const int bg = static_cast<int>(std::max_element(on.begin(), on.end()) - on.begin());
    int best = bg << 4 | 7;
    for (int a = 0; a < 256; ++a)
      if (((a >> 4) & 7) == bg && count[a] > count[best]) best = a;
    return best;
  }

  void Commit(const Draft& d) {
    const size_t base = out_.bytes.size();
    out_.bytes += d.bytes;
    for (const Frame::Cut& cut : d.cuts)
      out_.cuts.push_back({base + cut.end, cut.cursor_known, cut.attribute_known});
    work_.Feed(d.bytes);
    out_.end = d.end;
  }

  // Whether the row's erase can make this cell (a blank in the row's tail).
  bool Erasable(const Cell& cell) const { return Blank(cell.ch) && (!avatar_ || OnBlack(cell.attr)); }

  // The last cell of the screen, whose writing would scroll: written at
  // column 79 and pushed right by the cell of column 79, inserted before it
  // (see frame.h), after the rows. A blank one is left to its row's erase
  // where it can.
  void DrawCorner() {
    const Cell& want = Want(kColumns, last_);
    if (Looks(want, work_.At(kColumns, last_)) || Erasable(want)) return;
    Drafter d(avatar_, out_.end);
    const Cell& before = Want(kColumns - 1, last_);
    d.MoveTo(kColumns - 1, last_);
    d.Glyph(want);
    d.ColourOf(before);
    // The insert as one piece: a frame cut inside it would leave the
    // terminal inserting. AVATAR's insert mode ends with the next command.
    std::string insert = avatar_ ? std::string("\x16\x05\x16\x09") : std::string("\b\x1b[@");
    if (avatar_ && !AvatarGlyphByte(before.ch)) insert += std::string{'\x19', static_cast<char>(before.ch), '\x01'};
    else insert += static_cast<char>(before.ch);
    if (avatar_) insert += "\x16\x05";
    Cursor& c = d.draft().end;
    c.column = avatar_ ? kColumns - 1 : kColumns;
    c.row = last_;
    c.known = true;
    d.Emit(insert);
    Commit(d.draft());
  }

  // What a row draft paints first over cells `from` to `to` (0: nothing):
  // an erase to the end of the row, or (AVATAR) a run of one cell; the
  // cells that are to differ from it are written over it after.
  struct Underlay {
    int from = 0, to = 0;
    Cell cell;
    bool erase = false;
  };

  // The cells left for later, colour after colour in the order the
  // colours first come, each colour's cells in reading order.
  void DrawLater(const std::vector<int>& later) {
    std::vector<int> colours;
    for (int i : later)
      if (std::find(colours.begin(), colours.end(), want_[static_cast<size_t>(i)].attr) == colours.end())
        colours.push_back(want_[static_cast<size_t>(i)].attr);
    for (int attr : colours) {
      Drafter d(avatar_, out_.end);
      for (size_t k = 0; k < later.size(); ++k) {
        const int i = later[k];
        const Cell& want = want_[static_cast<size_t>(i)];
        if (want.attr != attr) continue;
        const int column = i % kColumns + 1, row = i / kColumns + 1;
        // Equal cells that follow go as one run.
        int n = 1;
        while (k + 1 < later.size() && later[k + 1] == i + n && (i + n) % kColumns != 0 &&
               Looks(want_[static_cast<size_t>(i + n)], want)) {
          ++n;
          ++k;
        }
        d.Reach(column, row, want_);
        if (n >= 4) {
          d.Run(want, n);
        } else {
          for (int m = 0; m < n; ++m) d.Glyph(want);
        }
      }
      Commit(d.draft());
    }
  }

  void DrawRow(int r, std::vector<int>* later = nullptr) {
    if (SameRow(want_, r, work_, r)) return;
    const int limit = r == last_ ? kColumns - 1 : kColumns;
    // The blank tail: from column `tail` on, every cell is to be a blank
    // of one colour, which an erase to the end of the row makes.
    int tail = kColumns + 1;
    const Cell tail_cell = Want(kColumns, r);
    if (Erasable(tail_cell))
      while (tail > 1 && Looks(Want(tail - 1, r), tail_cell)) --tail;
    int first_changed = 0, last_changed = 0, first_in_tail = 0;
    for (int c = 1; c <= kColumns; ++c) {
      if (Looks(Want(c, r), work_.At(c, r))) continue;
      if (first_changed == 0) first_changed = c;
      last_changed = c;
      if (c >= tail && first_in_tail == 0) first_in_tail = c;
    }
    // The last cell of the screen, a blank to change, only an erase makes
    // (any other goes in sideways after the rows).
    const bool must_erase =
        r == last_ && !Looks(Want(kColumns, last_), work_.At(kColumns, last_)) && Erasable(Want(kColumns, last_));
    Draft best;
    bool have = false;
    // Each draft with the way on to the next row that changes: one that
    // ends after column 80 goes on there for nothing.
    int next_column = 0, next_row = 0;
    for (int r2 = r + 1; r2 <= last_ && next_row == 0; ++r2)
      if (!SameRow(want_, r2, work_, r2))
        for (int c = 1; c <= kColumns; ++c)
          if (!Looks(Want(c, r2), work_.At(c, r2))) {
            next_column = c;
            next_row = r2;
            break;
          }
    std::vector<int> best_later;
    size_t best_cost = 0;
    auto consider = [&](const Underlay& under) {
      std::vector<int> left;
      Draft d = RowDraft(r, under, later ? &left : nullptr);
      size_t cost = d.bytes.size();
      // The cells left for later, at a move for each stretch of them.
      for (size_t k = 0; k < left.size(); ++k) cost += 1 + (k == 0 || left[k - 1] + 1 != left[k] ? 4 : 0);
      if (next_row) cost += Drafter(avatar_, d.end).WayTo(next_column, next_row);
      if (!have || cost < best_cost) {
        best = std::move(d);
        best_cost = cost;
        best_later = std::move(left);
        have = true;
      }
    };
    // The shortest path over the row (below) makes what writing and erasing
    // in reading order can: of the quick drafts it needs only the AVATAR
    // underlay runs.
    const bool quick = !exact_ || later;
    if (!must_erase && quick) consider({});
    if (first_in_tail && quick) consider({first_in_tail, kColumns, tail_cell, true});
    if (tail <= kColumns && first_changed < tail && quick) consider({first_changed, kColumns, tail_cell, true});
    // A row of many blanks with other cells after them: erased from the
    // first change in the colour most of its changed blanks have, the rest
    // written over the erase (the cursor jumps over what the erase made).
    if (first_changed > 0 && !must_erase && quick) {
      std::array<int, 256> blanks{};
      int most = 0;
      Cell blank;
      for (int c = first_changed; c <= kColumns; ++c) {
        const Cell& w = Want(c, r);
        if (!Erasable(w) || Looks(w, work_.At(c, r))) continue;
        if (++blanks[w.attr] > most) {
          most = blanks[w.attr];
          blank = w;
        }
      }
      if (most >= 8 && !(blank == tail_cell && tail <= kColumns && first_changed < tail))
        consider({first_changed, kColumns, blank, true});
    }
    if (avatar_ && !must_erase && last_changed - first_changed >= 8 && quick) {
      // A run of the cell most of the changed stretch is to show, and the
      // rest over it: the background of a panel first, then its texts.
      std::array<int, 256> count{};
      int most = 0;
      Cell under;
      for (int c = first_changed; c <= std::min(last_changed, limit); ++c) {
        const Cell& w = Want(c, r);
        if (w.ch != ' ') continue;
        if (++count[w.attr] > most) {
          most = count[w.attr];
          under = w;
        }
      }
      if (most >= 6) {
        int to = std::min(last_changed, limit);
        while (to < limit && Looks(Want(to + 1, r), under)) ++to;
        int from = first_changed;
        consider({from, to, under, false});
        while (from < to && !Looks(Want(from, r), under)) ++from;
        if (from != first_changed) consider({from, to, under, false});
      }
    }
    // The shortest path over the row's cells, where nothing is left for later.
    if (!later && exact_) {
      uint32_t estimate = 0;
      Draft path = RowPath(r, next_column, next_row, &estimate);
      size_t cost = path.bytes.size();
      // A run on into the next row has done part of it: its own count of the way on.
      if (next_row && path.end.row > r && path.end.known) cost = estimate;
      else if (next_row) cost += Drafter(avatar_, path.end).WayTo(next_column, next_row);
      if (!have || cost < best_cost) {
        best = std::move(path);
        best_cost = cost;
        best_later.clear();
        have = true;
      }
    }
    if (have) Commit(best);
    if (later) later->insert(later->end(), best_later.begin(), best_later.end());
  }

  // Row r by a shortest path from where the cursor is, through states
  // (column, colour, what the row shows from there on: as it is or as an
  // erase to its end left it): a cell written (a blank in any colour of its
  // background at hand), an AVATAR run, an erase (in the colour at hand or
  // one of the row's; AVATAR on black), a move on over cells that show as
  // they are to, and at the end the way on to the next row that changes
  // (`next_column`, `next_row`; 0: none). Column 80 of the last row is left
  // to DrawCorner unless an erase makes it.
  Draft RowPath(int r, int next_column, int next_row, uint32_t* estimate = nullptr) const {
    constexpr uint32_t kNone = UINT32_MAX;
    const Cursor& start = out_.end;
    const int limit = r == last_ ? kColumns - 1 : kColumns;
    // The colours: the one at hand (index 0), the row's, and those on the
    // backgrounds its blanks have.
    std::vector<int> colours{start.attr_known ? start.attr : -1};
    std::array<int, 8> on_bg{};
    std::array<bool, 8> blank_bg{};
    auto add = [&](int a) {
      if (std::find(colours.begin(), colours.end(), a) == colours.end()) colours.push_back(a);
    };
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& w = Want(c, r);
      add(w.attr);
      if (Blank(w.ch)) blank_bg[(w.attr >> 4) & 7] = true;
    }
    // The colour at hand and the row's glyphs' on another background.
    std::vector<int> bases;
    if (colours[0] >= 0) bases.push_back(colours[0]);
    for (int c = 1; c <= kColumns; ++c)
      if (!Blank(Want(c, r).ch) && std::find(bases.begin(), bases.end(), Want(c, r).attr) == bases.end())
        bases.push_back(Want(c, r).attr);
    for (const int base : bases)
      for (int bg = 0; bg < 8; ++bg)
        if (blank_bg[bg]) add((base & 0x8F) | bg << 4);
    const int n_colours = static_cast<int>(colours.size());
    // The erases: none (0), then one per background an erase may make.
    std::vector<int> erases{-1};
    on_bg.fill(0);
    for (int bg = 0; bg < 8; ++bg)
      if (blank_bg[bg] && (!avatar_ || bg == 0)) {
        on_bg[bg] = static_cast<int>(erases.size());
        erases.push_back(bg);
      }
    const int n_erases = static_cast<int>(erases.size());
    // first_on[bg][c]: the colour of the first cell from column c on whose
    // background is bg (-1: none).
    // glyph_on[bg][c]: the same for the first glyph (not a blank).
    std::vector<int> first_on(static_cast<size_t>(8 * (kColumns + 2)), -1);
    std::vector<int> glyph_on(static_cast<size_t>(8 * (kColumns + 2)), -1);
    for (int bg = 0; bg < 8; ++bg)
      if (blank_bg[bg])
        for (int c = kColumns; c >= 1; --c) {
          const Cell& w = Want(c, r);
          glyph_on[static_cast<size_t>(bg * (kColumns + 2) + c)] =
              ((w.attr >> 4) & 7) == bg && !Blank(w.ch) ? w.attr : glyph_on[static_cast<size_t>(bg * (kColumns + 2) + c + 1)];
        }
    for (int bg = 0; bg < 8; ++bg)
      if (on_bg[bg])
        for (int c = kColumns; c >= 1; --c) {
          const Cell& w = Want(c, r);
          first_on[static_cast<size_t>(bg * (kColumns + 2) + c)] =
              ((w.attr >> 4) & 7) == bg ? w.attr : first_on[static_cast<size_t>(bg * (kColumns + 2) + c + 1)];
        }
    // ok[e][c]: column c shows as it is to, as the terminal has it (e = 0)
    // or as erase e leaves it; bad[e][c]: the first column from c on that
    // does not (81: none).
    auto ok = [&](int e, int c) {
      const Cell& w = Want(c, r);
      if (e == 0) {
        if (Looks(w, work_.At(c, r))) return true;
        return c > limit && !Erasable(w);  // DrawCorner's
      }
      return Blank(w.ch) && ((w.attr >> 4) & 7) == erases[static_cast<size_t>(e)];
    };
    std::vector<uint8_t> oks(static_cast<size_t>(n_erases * (kColumns + 2)), 1);
    for (int e = 0; e < n_erases; ++e)
      for (int c = 1; c <= kColumns; ++c) oks[static_cast<size_t>(e * (kColumns + 2) + c)] = ok(e, c);
    auto shows = [&](int e, int c) { return oks[static_cast<size_t>(e * (kColumns + 2) + c)] != 0; };
    std::vector<int> bad(static_cast<size_t>(n_erases * (kColumns + 2)), kColumns + 1);
    for (int e = 0; e < n_erases; ++e)
      for (int c = kColumns; c >= 1; --c)
        bad[static_cast<size_t>(e * (kColumns + 2) + c)] =
            shows(e, c) ? bad[static_cast<size_t>(e * (kColumns + 2) + c + 1)] : c;
    auto first_bad = [&](int e, int c) { return bad[static_cast<size_t>(e * (kColumns + 2) + c)]; };
    // run[e][c]: where the stretch of columns up to c that show as they are
    // to under erase e begins (c + 1 where c does not).
    std::vector<int> run(static_cast<size_t>(n_erases * (kColumns + 2)), 1);
    for (int e = 0; e < n_erases; ++e)
      for (int c = 1; c <= kColumns; ++c)
        run[static_cast<size_t>(e * (kColumns + 2) + c)] =
            !shows(e, c) ? c + 1 : c == 1 ? 1 : run[static_cast<size_t>(e * (kColumns + 2) + c - 1)];
    // The places worth moving to from column c on, up to `to`, the next that
    // is to change: it, a few before it (to write them again on the way),
    // and where an erase could begin.
    auto targets = [&](int c, int to, int* out) {
      int n = 0;
      auto put = [&](int q) {
        if (q > c && q <= to && q <= kColumns && std::find(out, out + n, q) == out + n) out[n++] = q;
      };
      for (int k = 0; k <= 3; ++k) put(to - k);
      if (to > 1)
        for (int e = 1; e < n_erases; ++e) put(std::max(c + 1, run[static_cast<size_t>(e * (kColumns + 2) + to - 1)]));
      return n;
    };

    // States: column 1-81 (81: after column 80), colour, erase, and whether
    // the cursor waits after column 80 of the row above (column 1 only).
    struct Step {
      int32_t prev;
      uint8_t kind;  // 0 start, 1 move, 2 erase, 3 write, 4 run
      uint8_t n;
    };
    const int per_column = n_colours * n_erases * 2;
    const size_t states = static_cast<size_t>((kColumns + 2) * per_column);
    thread_local std::vector<uint32_t> dist;
    thread_local std::vector<Step> steps;
    dist.assign(states, kNone);
    steps.resize(states);
    auto at = [&](int c, int a, int e, int wrapped) {
      return static_cast<size_t>(((c * n_colours + a) * n_erases + e) * 2 + wrapped);
    };
    // same_run[c]: how many cells from column c on look as column c is to.
    std::array<int, kColumns + 2> same_run{};
    for (int c = kColumns; c >= 1; --c)
      same_run[static_cast<size_t>(c)] =
          c < kColumns && Looks(Want(c + 1, r), Want(c, r)) ? same_run[static_cast<size_t>(c + 1)] + 1 : 1;
    // The states reached in each column, so that only they are looked at.
    thread_local std::vector<std::vector<uint16_t>> reached;
    reached.resize(kColumns + 2);
    for (auto& list : reached) list.clear();
    auto relax = [&](size_t to, uint32_t d, int32_t prev, uint8_t kind, uint8_t n = 0) {
      if (d < dist[to]) {
        if (dist[to] == kNone)
          reached[to / static_cast<size_t>(per_column)].push_back(static_cast<uint16_t>(to % static_cast<size_t>(per_column)));
        dist[to] = d;
        steps[to] = Step{prev, kind, n};
      }
    };
    auto colour_cost = [&](int a, int b) {
      return static_cast<uint32_t>(ColourLength(avatar_, colours[static_cast<size_t>(a)], colours[static_cast<size_t>(b)]));
    };
    std::array<int16_t, 256> index;
    index.fill(-1);
    for (int k = 1; k < n_colours; ++k) index[static_cast<size_t>(colours[static_cast<size_t>(k)])] = static_cast<int16_t>(k);
    if (colours[0] >= 0) index[static_cast<size_t>(colours[0])] = 0;
    auto index_of = [&](int attr) { return static_cast<int>(index[static_cast<size_t>(attr)]); };
    auto move = [&](int from_column, bool known, int to) {
      const int c0 = known ? from_column : 0;
      return static_cast<uint32_t>(avatar_ ? AvatarMoveLength(c0, r, to, r) : AnsiMoveLength(c0, r, to, r));
    };
    // The way in: waiting after column 80 above, or a move to any column up
    // to the first that is to change.
    const bool wrapped_in = start.wrap_row != 0 && start.wrap_row + 1 == r;
    if (wrapped_in) relax(at(1, 0, 0, 1), 0, -1, 0);
    if (first_bad(0, 1) > kColumns) {  // nothing to do but the corner
      Draft none;
      none.end = start;
      return none;
    }
    int places[16];
    const int n_places = targets(0, first_bad(0, 1), places);
    for (int p = 0; p < n_places; ++p) {
      const int q = places[p];
      const uint32_t d = static_cast<uint32_t>(avatar_ ? AvatarMoveLength(start.known ? start.column : 0, start.row, q, r)
                                                       : AnsiMoveLength(start.known ? start.column : 0, start.row, q, r));
      relax(at(q, 0, 0, 0), d, -1, 0);
    }
    const uint32_t erase_length = avatar_ ? 2 : 3;
    uint32_t best = kNone;
    int32_t best_state = -1;
    std::pair<int, int> across{0, 0};  // the best ends in a run of this length and colour into the next row
    // The way on from column `column` of row `row` (known) to the next cell
    // that is to change there or in a row below.
    // (Only from the row below: where a run on into it ends.)
    std::array<int, kColumns + 2> below_changes{};  // the first column from c on to change in row r + 1, 0: none
    int later_column = 0, later_row = 0;          // the first cell to change below that row
    if (avatar_ && r < last_) {
      for (int c = kColumns; c >= 1; --c)
        below_changes[static_cast<size_t>(c)] = !Looks(Want(c, r + 1), work_.At(c, r + 1)) ? c : below_changes[static_cast<size_t>(c + 1)];
      for (int r2 = r + 2; r2 <= last_ && !later_row; ++r2)
        if (!SameRow(want_, r2, work_, r2))
          for (int c = 1; c <= kColumns; ++c)
            if (!Looks(Want(c, r2), work_.At(c, r2))) {
              later_column = c, later_row = r2;
              break;
            }
    }
    auto way_from = [&](int column, int row) -> uint32_t {
      int to_column = column <= kColumns ? below_changes[static_cast<size_t>(column)] : 0, to_row = row;
      if (!to_column) to_column = later_column, to_row = later_row;
      if (!to_row) return 0;
      return static_cast<uint32_t>(avatar_ ? AvatarMoveLength(column, row, to_column, to_row)
                                           : AnsiMoveLength(column, row, to_column, to_row));
    };
    auto way_on = [&](int c, bool known) -> uint32_t {
      if (!next_row) return 0;
      if (c > kColumns) return next_row == r + 1 && next_column == 1 ? 0 : static_cast<uint32_t>(
          avatar_ ? AvatarMoveLength(0, r, next_column, next_row) : AnsiMoveLength(0, r, next_column, next_row));
      const int c0 = known ? c : 0;
      return static_cast<uint32_t>(avatar_ ? AvatarMoveLength(c0, r, next_column, next_row)
                                           : AnsiMoveLength(c0, r, next_column, next_row));
    };
    std::vector<int> cheapest(static_cast<size_t>(n_erases * 2));
    for (int c = 1; c <= kColumns + 1; ++c) {
      const size_t base = static_cast<size_t>(c * per_column);
      std::vector<uint16_t>& here = reached[static_cast<size_t>(c)];
      // After column 80: done.
      if (c > kColumns) {
        for (const uint16_t k : here) {
          const size_t s = base + k;
          if (dist[s] + way_on(c, false) < best) {
            best = dist[s] + way_on(c, false);
            best_state = static_cast<int32_t>(s);
            across = {0, 0};
          }
        }
        break;
      }
      // Waiting after the row above: an absolute move makes the place certain.
      for (size_t i = 0, n = here.size(); i < n; ++i) {
        const size_t s = base + here[i];
        if (s % 2) relax(s - 1, dist[s] + move(c, false, c), static_cast<int32_t>(s), 1);
      }
      // Erases, from the states as they stand.
      for (size_t i = 0, n = here.size(); i < n; ++i) {
        const size_t s = base + here[i];
        if (s % 2) continue;
        const int a = static_cast<int>(here[i] / (n_erases * 2)), e = here[i] / 2 % n_erases;
        const uint32_t d = dist[s];
        if (d >= best) continue;
        {
          // In the colour at hand on another background, or in the colour
          // of the first cell from here on that has that background.
          const int attr = colours[static_cast<size_t>(a)];
          for (int e2 = 1; e2 < n_erases; ++e2) {
            if (e2 == e) continue;
            const int bg = erases[static_cast<size_t>(e2)];
            if (attr >= 0 && index_of((attr & 0x8F) | bg << 4) >= 0) {
              const int b = index_of((attr & 0x8F) | bg << 4);
              relax(at(c, b, e2, 0), d + colour_cost(a, b) + erase_length, static_cast<int32_t>(s), 2);
            }
            const int first = first_on[static_cast<size_t>(bg * (kColumns + 2) + c)];
            if (first >= 0) {
              const int b = index_of(first);
              relax(at(c, b, e2, 0), d + colour_cost(a, b) + erase_length, static_cast<int32_t>(s), 2);
            }
          }
        }
      }
      // The cheapest colour of each erase and wait.
      std::fill(cheapest.begin(), cheapest.end(), -1);
      for (const uint16_t k : here) {
        const int a = static_cast<int>(k / (n_erases * 2));
        int& best_a = cheapest[k % (n_erases * 2)];
        if (best_a < 0 || dist[base + k] < dist[base + k - static_cast<size_t>(a * n_erases * 2) + static_cast<size_t>(best_a * n_erases * 2)])
          best_a = a;
      }
      for (const uint16_t k : here) {
        {
          const int a = static_cast<int>(k / (n_erases * 2)), e = k / 2 % n_erases, wrapped = k % 2;
          const size_t s = base + k;
          const uint32_t d = dist[s];
          if (d >= best) continue;
          const int least_a = cheapest[k % (n_erases * 2)];
          const uint32_t least = dist[at(c, least_a, e, wrapped)];
          // Another colour as cheap and a change to this one: no better.
          if (a != least_a && d >= least + (colours[static_cast<size_t>(a)] < 0 ? 0 : colour_cost(least_a, a))) continue;
          {
            const int32_t self = static_cast<int32_t>(s);
            const bool known = wrapped == 0;
            const int next_bad = first_bad(e, c);
            if (next_bad > kColumns) {
              const uint32_t total = d + way_on(c, known);
              if (total < best) best = total, best_state = self, across = {0, 0};
            }
            if (c <= limit) {
              const Cell& w = Want(c, r);
              const int attr = colours[static_cast<size_t>(a)];
              // The colours the cell may be written in.
              int options[4];
              int n_options = 0;
              if (Blank(w.ch)) {
                if (attr >= 0 && ((attr ^ w.attr) & 0x70) == 0) options[n_options++] = a;
                options[n_options++] = index_of(w.attr);
                // The colour of the next glyph on this background.
                const int glyph = glyph_on[static_cast<size_t>(((w.attr >> 4) & 7) * (kColumns + 2) + c)];
                if (glyph >= 0 && glyph != w.attr) options[n_options++] = index_of(glyph);
                if (attr >= 0 && index_of((attr & 0x8F) | (w.attr & 0x70)) >= 0)
                  options[n_options++] = index_of((attr & 0x8F) | (w.attr & 0x70));
              } else {
                options[n_options++] = index_of(w.attr);
              }
              const uint32_t glyph = avatar_ && !AvatarGlyphByte(w.ch) ? 3 : 1;
              for (int o = 0; o < n_options; ++o) {
                const int b = options[o];
                const uint32_t coloured = d + colour_cost(a, b);
                relax(c == kColumns ? at(c + 1, b, e, 1) : at(c + 1, b, e, 0), coloured + glyph, self, 3);
                if (!avatar_) continue;
                const Cell cell{w.ch, static_cast<unsigned char>(colours[static_cast<size_t>(b)])};
                const int most = std::min({255, same_run[static_cast<size_t>(c)], limit - c + 1});
                // Runs that end on a cell to change, or as far as they go.
                for (int q = first_bad(e, c + 1);; q = first_bad(e, q + 1)) {
                  const int n = std::min(q - c + 1, most);
                  if (n >= 2) {
                    const int end = c + n;
                    relax(end > kColumns ? at(end, b, e, 1) : at(end, b, e, 0),
                          coloured + static_cast<uint32_t>(AvatarRunLength(w.ch, n)), self, 4, static_cast<uint8_t>(n));
                  }
                  if (n >= most || q >= kColumns) break;
                }
                // A run to the end of the row on into the next (never to the
                // last cell of the screen): the row is done.
                if (c + most - 1 == kColumns && r < last_) {
                  const int next_limit = r + 1 == last_ ? kColumns - 1 : kColumns;
                  for (int m = 1; most + m <= 255 && m <= next_limit && Looks(Want(m, r + 1), cell); ++m) {
                    const int n = most + m;
                    const uint32_t total = coloured + static_cast<uint32_t>(AvatarRunLength(w.ch, n)) + way_from(m + 1, r + 1);
                    if (total < best) {
                      best = total;
                      best_state = self;
                      across = {n, b};
                    }
                  }
                }
              }
            }
            // Moves on, over cells that show as they are to.
            int to[16];
            const int n_to = targets(c, next_bad, to);
            for (int t = 0; t < n_to; ++t) relax(at(to[t], a, e, 0), d + move(c, known, to[t]), self, 1);
          }
        }
      }
    }

    // The path, written as the drafter writes codes.
    std::vector<size_t> path;
    for (int32_t s = best_state; s >= 0; s = steps[static_cast<size_t>(s)].prev) path.push_back(static_cast<size_t>(s));
    std::reverse(path.begin(), path.end());
    Drafter d(avatar_, out_.end);
    for (size_t s : path) {
      const Step& step = steps[s];
      const int c = static_cast<int>(s / static_cast<size_t>(per_column));
      const int a = colours[static_cast<size_t>(s / static_cast<size_t>(n_erases * 2) % static_cast<size_t>(n_colours))];
      switch (step.kind) {
        case 0:
          if (!(s % 2)) d.MoveTo(c, r);
          break;
        case 1:
          d.MoveTo(c, r);
          break;
        case 2:
          d.Attribute(a);
          d.EraseToEnd();
          break;
        case 3:
        case 4: {
          const int n = step.kind == 4 ? step.n : 1;
          const Cell cell{Want(c - n, r).ch, static_cast<unsigned char>(a)};
          if (a >= 0) d.Attribute(a);
          if (n > 1) d.Run(cell, n);
          else d.Glyph(cell);
          break;
        }
      }
    }
    if (across.first) {
      const Cell cell{Want(kColumns, r).ch, static_cast<unsigned char>(colours[static_cast<size_t>(across.second)])};
      d.Attribute(cell.attr);
      d.Run(cell, across.first);
    }
    if (estimate) *estimate = best;
    return std::move(d.draft());
  }

  // Row r, with `under` painted first; with `later`, the cells over the
  // underlay in other colours are left for later.
  Draft RowDraft(int r, const Underlay& under, std::vector<int>* later = nullptr) const {
    Drafter d(avatar_, out_.end);
    const int limit = r == last_ ? kColumns - 1 : kColumns;
    auto shown = [&](int c) -> Cell {
      return under.from && c >= under.from && c <= under.to ? under.cell : work_.At(c, r);
    };
    for (int c = 1; c <= kColumns; ++c) {
      if (c == under.from) {
        d.Reach(c, r, want_);
        if (d.cursor().wrap_row && under.erase) d.MoveTo(c, r);  // the erase needs the cursor's place
        d.ColourOf(under.cell);
        if (under.erase) d.EraseToEnd();
        else d.Run(under.cell, under.to - c + 1);
      }
      if (c > limit) break;
      const Cell& want = Want(c, r);
      if (Looks(want, shown(c))) continue;
      if (later && under.from && c >= under.from && c <= under.to && want.attr != under.cell.attr) {
        later->push_back(Index(c, r));
        continue;
      }
      d.Reach(c, r, want_);
      if (avatar_) {
        // A run of equal cells, up to its last changed one and not into
        // an underlay still to come.
        const int end = under.from && c < under.from ? under.from - 1 : limit;
        int n = 1;
        for (int k = 1; c + k <= end && Looks(Want(c + k, r), want); ++k)
          if (!Looks(Want(c + k, r), shown(c + k))) n = k + 1;
        // A run of 10 or 13 would be cut in two: one cell more where that cell is to be the same.
        if ((n == 10 || n == 13) && c + n <= end && Looks(Want(c + n, r), want)) ++n;
        if (n >= 4) {
          d.Run(want, n);
          c += n - 1;
          continue;
        }
      }
      d.Glyph(want);
    }
    return std::move(d.draft());
  }

  bool avatar_;
  bool exact_;
  Screen work_;
  const Cells& want_;
  int last_;  // the terminal's last row
  Draft out_;
};

// AVATAR runs of one cell that follow each other with nothing between (the
// end of a row and the start of the next, mostly) become one run: the
// second would start where the first ends. Codes stay whole.
void JoinRuns(Draft& d) {
  std::string bytes;
  std::vector<Frame::Cut> cuts;
  size_t start = 0;
  for (const Frame::Cut& cut : d.cuts) {
    const std::string_view piece = std::string_view(d.bytes).substr(start, cut.end - start);
    start = cut.end;
    const bool run = piece.size() == 3 && piece[0] == '\x19';
    if (run && !cuts.empty() && cuts.back().end >= 3 && bytes.size() - cuts.back().end == 0) {
      const size_t last = cuts.back().end - 3;
      const bool previous_run = (cuts.size() == 1 ? last == 0 : cuts[cuts.size() - 2].end == last) &&
                                bytes[last] == '\x19' && bytes[last + 1] == piece[1];
      const int total = static_cast<unsigned char>(bytes[last + 2]) + static_cast<unsigned char>(piece[2]);
      if (previous_run && total <= 255 && total != 10 && total != 13) {
        bytes[last + 2] = static_cast<char>(total);
        cuts.back() = cut;
        cuts.back().end = bytes.size();
        continue;
      }
    }
    bytes += piece;
    cuts.push_back({bytes.size(), cut.cursor_known, cut.attribute_known});
  }
  d.bytes = std::move(bytes);
  d.cuts = std::move(cuts);
}

// How many rows (1 to 3) the screen `want` has moved up from what `shown`
// shows, when most of its rows are found one to three rows lower; 0 if not.
int ScrolledBy(const Cells& want, const Screen& shown) {
  int best = 0, best_rows = 0;
  for (int lines = 0; lines <= 3; ++lines) {
    int rows = 0;
    for (int r = 1; r + lines <= shown.rows(); ++r) rows += SameRow(want, r, shown, r + lines);
    if (rows > best_rows) {
      best = lines;
      best_rows = rows;
    }
  }
  return best_rows >= shown.rows() / 2 ? best : 0;
}

}  // namespace

FrameRenderer::FrameRenderer(bool avatar) { SetAvatar(avatar); }

void FrameRenderer::SetAvatar(bool on) {
  avatar_ = on;
  shown_.SetAvatar(on);
}

namespace {

// What the terminal is to show of `target`; a byte that it cannot show is a blank.
void Wanted(const Screen& target, bool avatar, Cells& want) {
  static const std::array<std::array<bool, 256>, 2> kShows = [] {
    std::array<std::array<bool, 256>, 2> t{};
    for (int c = 0; c < 256; ++c) {
      t[0][static_cast<size_t>(c)] = AnsiGlyphByte(static_cast<unsigned char>(c));
      t[1][static_cast<size_t>(c)] = AvatarShowsGlyph(static_cast<unsigned char>(c));
    }
    return t;
  }();
  const auto& shows = kShows[avatar ? 1 : 0];
  for (int r = 1; r <= kRows; ++r)
    std::memcpy(&want[static_cast<size_t>(Index(1, r))], &target.At(1, r), sizeof(Cell) * kColumns);
  for (Cell& cell : want)
    if (!shows[cell.ch]) cell.ch = ' ';
}

}  // namespace

Frame FrameRenderer::Render(const Screen& target, int column, int row) const {
  column = std::clamp(column, 1, kColumns);
  row = std::clamp(row, 1, shown_.rows());
  Cells want;
  Wanted(target, avatar_, want);
  const Cursor cur{shown_.column(), shown_.row(), cursor_known_, shown_.attribute(), attribute_known_, 0, shown_.rows()};
  Draft best;
  best.end = cur;
  bool same = valid_ && cursor_known_ && column == shown_.column() && row == shown_.row();
  for (int r = 1; r <= kRows && same; ++r) same = SameRow(want, r, shown_, r);
  // The ways to draw the frame: over what the terminal shows, after a clear,
  // after lines fed at the bottom; each row by row in reading order, or
  // (AVATAR, much of the screen new) layered. Each is planned with the rows'
  // quick drafts; the shortest of those drawn row by row is planned again
  // with the shortest path over each row.
  enum Way { kOver, kOverLayered, kCleared, kClearedLayered, kScrolled, kFresh, kFreshLayered };
  const int changed = valid_ ? Planner(avatar_, shown_, cur, want).Changed() : 0;
  const int lines = valid_ && changed >= kClearWorthTrying ? ScrolledBy(want, shown_) : 0;
  auto plan = [&](Way way, bool exact, Draft& out) {
    const bool fresh = way == kFresh || way == kFreshLayered;
    Screen blank;
    if (fresh) {
      blank = shown_;
      blank.Reset();
    }
    Cursor start = cur;
    if (fresh) start.known = start.attr_known = false;
    Planner p(avatar_, fresh ? blank : shown_, start, want, exact);
    if (way == kScrolled && !p.Scroll(lines)) return false;
    if (way == kCleared || way == kClearedLayered || fresh) p.Clear();
    p.Draw(column, row, way == kOverLayered || way == kClearedLayered || way == kFreshLayered);
    out = std::move(p.out());
    return true;
  };
  std::vector<Way> ways;
  if (same) {
    // Nothing to draw; at most bells to ring.
  } else if (!valid_) {
    ways = {kFresh};
    if (avatar_) ways.push_back(kFreshLayered);
  } else {
    ways = {kOver};
    if (changed >= kClearWorthTrying) {
      ways.push_back(kCleared);
      if (avatar_ && changed >= kLayersWorthTrying) ways.insert(ways.end(), {kClearedLayered, kOverLayered});
      if (lines > 0) ways.push_back(kScrolled);
    }
  }
  // The shortest of all, and of those drawn row by row, which is planned
  // again exactly (the layered ways are not: their rows are not drawn whole).
  bool have = false, have_rows = false;
  Way rows_way = kOver;
  size_t rows_size = 0;
  for (const Way way : ways) {
    Draft d;
    if (!plan(way, false, d)) continue;
    const bool layered = way == kOverLayered || way == kClearedLayered || way == kFreshLayered;
    if (!layered && (!have_rows || d.bytes.size() < rows_size)) {
      rows_way = way;
      rows_size = d.bytes.size();
      have_rows = true;
    }
    if (!have || d.bytes.size() < best.bytes.size()) {
      best = std::move(d);
      have = true;
    }
  }
  if (have_rows) {
    Draft d;
    if (plan(rows_way, true, d) && d.bytes.size() < best.bytes.size()) best = std::move(d);
  }
  if (avatar_) JoinRuns(best);
  Frame frame{std::move(best.bytes), std::move(best.cuts)};
  if (target.bells() > shown_.bells()) {
    frame.bytes.append(static_cast<size_t>(target.bells() - shown_.bells()), '\a');
    frame.cuts.push_back({frame.bytes.size(), best.end.known, best.end.attr_known});
  }
  return frame;
}

void FrameRenderer::Sent(std::string_view bytes, const Frame::Cut& after) {
  shown_.Feed(bytes);
  cursor_known_ = after.cursor_known;
  attribute_known_ = after.attribute_known;
  valid_ = true;
}

std::pair<int, int> RestingPlace(const Screen& screen) {
  for (int r = kRows; r >= 1; --r)
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.At(c, r);
      if ((cell.ch != ' ' && cell.ch != 0 && cell.ch != 0xFF) || !OnBlack(cell.attr)) return {kColumns, r};
    }
  return {screen.column(), screen.row()};
}

}  // namespace doorkit
