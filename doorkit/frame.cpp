#include "doorkit/frame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "doorkit/codes.h"

namespace doorkit {
namespace {

constexpr int kColumns = Screen::kColumns;
constexpr int kRows = Screen::kRows;
// Below this many changed cells a clear first is not tried: it would hardly be shorter.
constexpr int kClearWorthTrying = 16;

using Cells = std::array<Cell, kColumns * kRows>;

int Index(int column, int row) { return (row - 1) * kColumns + column - 1; }

// Rows compare whole: a row of a Screen is 80 cells in a row of memory.
static_assert(sizeof(Cell) == 2);
bool SameRow(const Cells& want, int want_row, const Screen& shown, int shown_row) {
  return std::memcmp(&want[static_cast<size_t>(Index(1, want_row))], &shown.At(1, shown_row),
                     sizeof(Cell) * kColumns) == 0;
}

bool OnBlack(int attr) { return (attr & 0x70) == 0; }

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
  // What a colour change costs from the draft's colour.
  size_t AttributeSize(int from, bool from_known, int to) const {
    if (from_known && from == to) return 0;
    return AttributeCode(from_known ? from : -1, to).size();
  }

  size_t GlyphSize(unsigned char c) const { return avatar_ && !AvatarGlyphByte(c) ? 3 : 1; }

  // One cell at the cursor (a cell AVATAR cannot show is a blank already).
  void Glyph(const Cell& cell) {
    Attribute(cell.attr);
    const char c = static_cast<char>(cell.ch);
    Advance(1);
    if (avatar_ && !AvatarGlyphByte(cell.ch)) Emit(std::string{'\x19', c, '\x01'});
    else Emit(std::string_view(&c, 1));
  }

  // `count` copies of a cell (AVATAR), on the cursor's row.
  void Run(const Cell& cell, int count) {
    Attribute(cell.attr);
    Advance(count);
    Emit(AvatarRun(cell.ch, count));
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

  // The cursor to `column` of `row`, over the cells in between by writing
  // them again where that is shorter than a move (they show `want` there);
  // right after column 80 of the row above, from its column 1 on.
  void Reach(int column, int row, const Cells& want) {
    const Cursor c = d_.end;
    const bool wrapping = c.wrap_row != 0 && c.wrap_row + 1 == row;
    const int from = wrapping ? 1 : c.column;
    if ((wrapping || (c.known && c.row == row)) && from <= column) {
      if (from == column && !wrapping) return;
      const size_t move = MoveCode(column, row).size();
      size_t cost = 0;
      int attr = c.attr;
      bool attr_known = c.attr_known;
      for (int x = from; x < column && cost < move; ++x) {
        const Cell& cell = want[Index(x, row)];
        cost += AttributeSize(attr, attr_known, cell.attr) + GlyphSize(cell.ch);
        attr = cell.attr;
        attr_known = true;
      }
      if (cost < move) {
        for (int x = from; x < column; ++x) Glyph(want[Index(x, row)]);
        return;
      }
    }
    MoveTo(column, row);
  }

 private:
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
      c.row = std::min(c.row + 1, kRows);
      c.known = false;
    }
  }

  std::string MoveCode(int column, int row) const {
    const Cursor& c = d_.end;
    const int from = c.known ? c.column : 0;
    return avatar_ ? AvatarMoveCode(from, c.row, column, row) : AnsiMoveCode(from, c.row, column, row);
  }

  bool avatar_;
  Draft d_;
};

// Draws a frame onto `work`, a model of the terminal, from cursor `cur`.
class Planner {
 public:
  Planner(bool avatar, Screen work, const Cursor& cur, const Cells& want)
      : avatar_(avatar), work_(std::move(work)), want_(want) {
    out_.end = cur;
  }

  Draft& out() { return out_; }

  // Everything, over what the terminal shows, then the cursor.
  void Draw(int column, int row) {
    DrawCorner();
    for (int r = 1; r <= kRows; ++r) DrawRow(r);
    Drafter d(avatar_, out_.end);
    d.Reach(column, row, want_);
    if (!d.cursor().known) d.MoveTo(column, row);  // not left waiting for the wrap
    Commit(d.draft());
  }

  // A clear first. ANSI clears in the colour most of the blanks are to have;
  // AVATAR in a colour on black (qodem clears in the colour it has, AVT/0
  // in colour 3), after which the terminal's colour is not known (qodem: 7).
  void Clear() {
    Drafter d(avatar_, out_.end);
    if (avatar_) {
      const Cursor& c = d.cursor();
      if (!c.attr_known || !OnBlack(c.attr)) d.Attribute(3);
      d.draft().end = Cursor{1, 1, true, 3, false};
      d.Emit("\x0c");
    } else {
      d.Attribute(MostCommonBlank());
      Cursor& c = d.draft().end;
      c = Cursor{1, 1, false, c.attr, true};  // xterm-like terminals do not home on 2J
      d.Emit("\x1b[2J");
    }
    Commit(d.draft());
  }

  // Up by `lines` from the bottom row, the new rows blank in the colour the
  // last row is to have. False where AVATAR cannot (qodem's new rows are
  // black).
  bool Scroll(int lines) {
    const int attr = Want(kColumns, kRows).attr;
    if (avatar_ && !OnBlack(attr)) return false;
    Drafter d(avatar_, out_.end);
    d.MoveTo(1, kRows);
    d.Attribute(attr);
    d.Emit(std::string(static_cast<size_t>(lines), '\n'));
    Commit(d.draft());
    return true;
  }

  int Changed() const {
    int n = 0;
    for (int r = 1; r <= kRows; ++r)
      if (!SameRow(want_, r, work_, r))
        for (int c = 1; c <= kColumns; ++c) n += !(want_[Index(c, r)] == work_.At(c, r));
    return n;
  }

 private:
  const Cell& Want(int column, int row) const { return want_[Index(column, row)]; }

  int MostCommonBlank() const {
    std::array<int, 256> count{};
    for (const Cell& c : want_)
      if (c.ch == ' ') ++count[c.attr];
    return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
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
  bool Erasable(const Cell& cell) const { return cell.ch == ' ' && (!avatar_ || OnBlack(cell.attr)); }

  // The last cell of the screen, whose writing would scroll: written at
  // column 79 and pushed right by the cell of column 79, inserted before it
  // (see frame.h). A blank one is left to its row's erase where it can.
  void DrawCorner() {
    const Cell& want = Want(kColumns, kRows);
    if (want == work_.At(kColumns, kRows) || Erasable(want)) return;
    Drafter d(avatar_, out_.end);
    const Cell& before = Want(kColumns - 1, kRows);
    d.MoveTo(kColumns - 1, kRows);
    d.Glyph(want);
    d.Attribute(before.attr);
    // The insert as one piece: a frame cut inside it would leave the
    // terminal inserting. AVATAR's insert mode ends with the next command.
    std::string insert = avatar_ ? std::string("\x16\x05\x16\x09") : std::string("\b\x1b[@");
    if (avatar_ && !AvatarGlyphByte(before.ch)) insert += std::string{'\x19', static_cast<char>(before.ch), '\x01'};
    else insert += static_cast<char>(before.ch);
    if (avatar_) insert += "\x16\x05";
    Cursor& c = d.draft().end;
    c.column = avatar_ ? kColumns - 1 : kColumns;
    c.row = kRows;
    c.known = true;
    d.Emit(insert);
    Commit(d.draft());
  }

  void DrawRow(int r) {
    if (SameRow(want_, r, work_, r)) return;
    // The blank tail: from column `tail` on, every cell is to be a blank
    // of one colour, which an erase to the end of the row makes.
    int tail = kColumns + 1;
    const int tail_attr = Want(kColumns, r).attr;
    if (Erasable(Want(kColumns, r)))
      while (tail > 1 && Want(tail - 1, r) == Cell{' ', static_cast<unsigned char>(tail_attr)}) --tail;
    int first_changed = 0, first_in_tail = 0;
    for (int c = 1; c <= kColumns; ++c) {
      if (Want(c, r) == work_.At(c, r)) continue;
      if (first_changed == 0) first_changed = c;
      if (c >= tail && first_in_tail == 0) first_in_tail = c;
    }
    // The last cell of the screen, when it is still to change, can only be erased.
    const bool must_erase = r == kRows && !(Want(kColumns, kRows) == work_.At(kColumns, kRows));
    Draft best;
    bool have = false;
    auto consider = [&](int erase_at) {
      Draft d = RowDraft(r, erase_at, tail_attr);
      if (!have || d.bytes.size() < best.bytes.size()) {
        best = std::move(d);
        have = true;
      }
    };
    if (!must_erase) consider(0);
    if (first_in_tail) consider(first_in_tail);
    if (tail <= kColumns && first_changed && first_changed < tail) consider(first_changed);
    if (have) Commit(best);
  }

  // Row r, erasing from `erase_at` (0: not) in `erase_attr`.
  Draft RowDraft(int r, int erase_at, int erase_attr) const {
    Drafter d(avatar_, out_.end);
    const int limit = r == kRows ? kColumns - 1 : kColumns;
    const Cell blank{' ', static_cast<unsigned char>(erase_attr)};
    auto shown = [&](int c) -> Cell { return erase_at && c >= erase_at ? blank : work_.At(c, r); };
    for (int c = 1; c <= kColumns; ++c) {
      if (c == erase_at) {
        d.Reach(c, r, want_);
        if (d.cursor().wrap_row) d.MoveTo(c, r);  // the erase needs the cursor's place
        d.Attribute(erase_attr);
        d.EraseToEnd();
      }
      if (c > limit) break;
      const Cell& want = Want(c, r);
      if (want == shown(c)) continue;
      d.Reach(c, r, want_);
      if (avatar_) {
        // A run of equal cells, up to its last changed one and not past an
        // erase still to come.
        const int end = erase_at && c < erase_at ? erase_at - 1 : limit;
        int n = 1;
        for (int k = 1; c + k <= end && Want(c + k, r) == want; ++k)
          if (!(Want(c + k, r) == shown(c + k))) n = k + 1;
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
  Draft out_;
};

// How many rows (1 to 3) the screen `want` has moved up from what `shown`
// shows, when most of its rows are found one to three rows lower; 0 if not.
int ScrolledBy(const Cells& want, const Screen& shown) {
  int best = 0, best_rows = 0;
  for (int lines = 0; lines <= 3; ++lines) {
    int rows = 0;
    for (int r = 1; r + lines <= kRows; ++r) rows += SameRow(want, r, shown, r + lines);
    if (rows > best_rows) {
      best = lines;
      best_rows = rows;
    }
  }
  return best_rows >= kRows / 2 ? best : 0;
}

}  // namespace

FrameRenderer::FrameRenderer(bool avatar) { SetAvatar(avatar); }

void FrameRenderer::SetAvatar(bool on) {
  avatar_ = on;
  shown_.SetAvatar(on);
}

Frame FrameRenderer::Render(const Screen& target, int column, int row) const {
  // What the terminal is to show; a byte that it cannot show is a blank.
  static const std::array<std::array<bool, 256>, 2> kShows = [] {
    std::array<std::array<bool, 256>, 2> t{};
    for (int c = 0; c < 256; ++c) {
      t[0][static_cast<size_t>(c)] = AnsiGlyphByte(static_cast<unsigned char>(c));
      t[1][static_cast<size_t>(c)] = AvatarShowsGlyph(static_cast<unsigned char>(c));
    }
    return t;
  }();
  const auto& shows = kShows[avatar_ ? 1 : 0];
  column = std::clamp(column, 1, kColumns);
  row = std::clamp(row, 1, kRows);
  Cells want;
  for (int r = 1; r <= kRows; ++r)
    std::memcpy(&want[static_cast<size_t>(Index(1, r))], &target.At(1, r), sizeof(Cell) * kColumns);
  for (Cell& cell : want)
    if (!shows[cell.ch]) cell.ch = ' ';
  const Cursor cur{shown_.column(), shown_.row(), cursor_known_, shown_.attribute(), attribute_known_};
  Draft best;
  best.end = cur;
  bool same = valid_ && cursor_known_ && column == shown_.column() && row == shown_.row();
  for (int r = 1; r <= kRows && same; ++r) same = SameRow(want, r, shown_, r);
  if (same) {
    // Nothing to draw; at most bells to ring.
  } else if (!valid_) {
    Screen blank = shown_;
    blank.Reset();
    Cursor unknown = cur;
    unknown.known = unknown.attr_known = false;
    Planner p(avatar_, std::move(blank), unknown, want);
    p.Clear();
    p.Draw(column, row);
    best = std::move(p.out());
  } else {
    Planner over(avatar_, shown_, cur, want);
    const int changed = over.Changed();
    over.Draw(column, row);
    best = std::move(over.out());
    if (changed >= kClearWorthTrying) {
      Planner cleared(avatar_, shown_, cur, want);
      cleared.Clear();
      cleared.Draw(column, row);
      if (cleared.out().bytes.size() < best.bytes.size()) best = std::move(cleared.out());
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
