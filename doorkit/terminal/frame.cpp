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
    return AttributeCode(from_known ? from : -1, to).size();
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
    if (c.column > kColumns) {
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
  Planner(bool avatar, Screen work, const Cursor& cur, const Cells& want)
      : avatar_(avatar), work_(std::move(work)), want_(want), last_(work_.rows()) {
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
    if (!must_erase) consider({});
    if (first_in_tail) consider({first_in_tail, kColumns, tail_cell, true});
    if (tail <= kColumns && first_changed < tail) consider({first_changed, kColumns, tail_cell, true});
    // A row of many blanks with other cells after them: erased from the
    // first change in the colour most of its changed blanks have, the rest
    // written over the erase (the cursor jumps over what the erase made).
    if (first_changed > 0 && !must_erase) {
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
    if (avatar_ && !must_erase && last_changed - first_changed >= 8) {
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
    if (have) Commit(best);
    if (later) later->insert(later->end(), best_later.begin(), best_later.end());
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
  if (same) {
    // Nothing to draw; at most bells to ring.
  } else if (!valid_) {
    Screen blank = shown_;
    blank.Reset();
    best.bytes.clear();
    Cursor unknown = cur;
    unknown.known = unknown.attr_known = false;
    for (const bool layered : {false, true}) {
      if (layered && !avatar_) continue;
      Planner p(avatar_, blank, unknown, want);
      p.Clear();
      p.Draw(column, row, layered);
      if (!layered || p.out().bytes.size() < best.bytes.size()) best = std::move(p.out());
    }
  } else {
    Planner over(avatar_, shown_, cur, want);
    const int changed = over.Changed();
    over.Draw(column, row);
    best = std::move(over.out());
    if (changed >= kClearWorthTrying) {
      for (const bool layered : {false, true}) {
        if (layered && (!avatar_ || changed < kLayersWorthTrying)) continue;
        Planner cleared(avatar_, shown_, cur, want);
        cleared.Clear();
        cleared.Draw(column, row, layered);
        if (cleared.out().bytes.size() < best.bytes.size()) best = std::move(cleared.out());
        if (!layered) continue;
        Planner layers(avatar_, shown_, cur, want);
        layers.Draw(column, row, true);
        if (layers.out().bytes.size() < best.bytes.size()) best = std::move(layers.out());
      }
      // The screen moved up (lines written at the bottom): the terminal scrolls too.
      if (const int lines = ScrolledBy(want, shown_); lines > 0) {
        Planner scrolled(avatar_, shown_, cur, want);
        if (scrolled.Scroll(lines)) {
          scrolled.Draw(column, row);
          if (scrolled.out().bytes.size() < best.bytes.size()) best = std::move(scrolled.out());
        }
      }
    }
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
