#include "doorkit/frame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "doorkit/codes.h"

namespace doorkit {
namespace {

constexpr int kColumns = Screen::kColumns;
constexpr int kRows = Screen::kRows;
constexpr char kAvtCommand = '\x16';
constexpr char kAvtRun = '\x19';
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

// Bytes the terminal takes as controls, never as glyphs.
bool IsAnsiControl(unsigned char c) {
  return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 0x1B;
}
bool IsAvatarControl(unsigned char c) { return IsAnsiControl(c) || c == 0x16 || c == 0x19; }

// ESC [ n final, the number left out when it is 1.
std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

std::string Joined(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}

// The whole attribute from any state: ESC[0 and what differs from grey on black.
std::string AnsiFullAttribute(int a) {
  constexpr char kDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string s = "\x1b[0";
  if (a & 0x08) s += ";1";
  if (a & 0x80) s += ";5";
  if ((a & 7) != 7) s += std::string(";3") + kDigit[a & 7];
  if ((a >> 4) & 7) s += std::string(";4") + kDigit[(a >> 4) & 7];
  return s + "m";
}

// The terminal as a frame goes on: where its cursor is (and whether that is
// certain) and its colour.
struct Cursor {
  int column = 1;
  int row = 1;
  bool known = false;
  int attr = 7;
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
    d_.cuts.push_back({d_.bytes.size(), d_.end.known});
  }

  void Attribute(int a) {
    std::string code = AttributeCode(d_.end.attr, a);
    d_.end.attr = a;
    Emit(code);
  }

  std::string AttributeCode(int from, int to) const {
    return avatar_ ? AvatarAttributeCode(from, to) : AnsiAttributeCode(from, to);
  }

  size_t GlyphSize(unsigned char c) const { return avatar_ && IsAvatarControl(c) ? 3 : 1; }

  // One cell at the cursor.
  void Glyph(const Cell& cell) {
    Attribute(cell.attr);
    if (avatar_ && IsAvatarControl(cell.ch)) {
      Advance(1);
      Emit(std::string{kAvtRun, static_cast<char>(cell.ch), '\x01'});
      return;
    }
    const char c = !avatar_ && IsAnsiControl(cell.ch) ? ' ' : static_cast<char>(cell.ch);
    Advance(1);
    Emit(std::string_view(&c, 1));
  }

  // `count` copies of a cell (AVATAR), on the cursor's row.
  void Run(const Cell& cell, int count) {
    Attribute(cell.attr);
    Advance(count);
    Emit(std::string{kAvtRun, static_cast<char>(cell.ch), static_cast<char>(count)});
  }

  void EraseToEnd() { Emit(avatar_ ? std::string_view("\x16\x07", 2) : std::string_view("\x1b[K")); }

  void MoveTo(int column, int row) {
    Cursor& c = d_.end;
    if (c.known && c.column == column && c.row == row) return;
    std::string code = MoveCode(column, row);
    c.column = column;
    c.row = row;
    c.known = true;
    Emit(code);
  }

  // The cursor to `column` of `row`, over the cells in between by writing
  // them again where that is shorter than a move (they show `want` there).
  void Reach(int column, int row, const Cells& want) {
    const Cursor c = d_.end;
    if (c.known && c.row == row && c.column < column) {
      const size_t move = MoveCode(column, row).size();
      size_t cost = 0;
      int attr = c.attr;
      bool can = true;
      for (int x = c.column; x < column && cost < move; ++x) {
        const Cell& cell = want[Index(x, row)];
        if (!avatar_ && IsAnsiControl(cell.ch)) can = false;
        cost += AttributeCode(attr, cell.attr).size() + GlyphSize(cell.ch);
        attr = cell.attr;
      }
      if (can && cost < move) {
        for (int x = c.column; x < column; ++x) Glyph(want[Index(x, row)]);
        return;
      }
    }
    MoveTo(column, row);
  }

 private:
  void Advance(int n) {
    Cursor& c = d_.end;
    c.column += n;
    if (c.column > kColumns) {  // column 80 was written: wrapped or not, depending on the terminal
      c.column = 1;
      c.row = std::min(c.row + 1, kRows);
      c.known = false;
    }
  }

  std::string Absolute(int column, int row) const {
    if (avatar_) return {kAvtCommand, '\x08', static_cast<char>(row), static_cast<char>(column)};
    std::string s = "\x1b[";
    if (row != 1 || column != 1) s += std::to_string(row);
    if (column != 1) (s += ';') += std::to_string(column);
    s += 'H';
    return s;
  }

  static std::string Repeat(std::string_view code, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += code;
    return s;
  }

  // Along the row from c0 to c; none where only an absolute move will do.
  std::optional<std::string> Horizontal(int c0, int c) const {
    if (c == c0) return std::string();
    if (c == 1) return std::string("\r");
    std::optional<std::string> best;
    auto consider = [&best](std::string s) {
      if (!best || s.size() < best->size()) best = std::move(s);
    };
    if (avatar_) {
      if (c > c0 && c - c0 <= 2) consider(Repeat("\x16\x06", c - c0));
      if (c < c0 && c0 - c <= 2) consider(Repeat("\x16\x05", c0 - c));
      if (c <= 2) consider(Joined("\r", Repeat("\x16\x06", c - 1)));
    } else {
      if (c > c0) consider(Csi(c - c0, 'C'));
      if (c < c0) {
        consider(Csi(c0 - c, 'D'));
        if (c0 - c <= 4) consider(std::string(static_cast<size_t>(c0 - c), '\b'));
      }
      consider(Joined("\r", Csi(c - 1, 'C')));
    }
    return best;
  }

  // Up or down the column from r0 to r (r0 != r).
  std::optional<std::string> Vertical(int r0, int r) const {
    const int d = r > r0 ? r - r0 : r0 - r;
    if (avatar_) {
      if (d > 2) return std::nullopt;
      return Repeat(r > r0 ? "\x16\x04" : "\x16\x03", d);
    }
    return Csi(d, r > r0 ? 'B' : 'A');
  }

  // The shortest motion from the cursor to column, row.
  std::string MoveCode(int column, int row) const {
    const Cursor& c = d_.end;
    std::string best = Absolute(column, row);
    if (!c.known) return best;
    if (c.column == column && c.row == row) return {};
    auto consider = [&best](const std::optional<std::string>& first, const std::optional<std::string>& then) {
      if (first && then && first->size() + then->size() < best.size()) best = Joined(*first, *then);
    };
    if (row == c.row) {
      consider(std::string(), Horizontal(c.column, column));
    } else {
      consider(Vertical(c.row, row), Horizontal(c.column, column));
      // Line feeds only after a carriage return: some terminals add one.
      if (row > c.row && row - c.row <= 4)
        consider(Joined(c.column == 1 ? "" : "\r", std::string(static_cast<size_t>(row - c.row), '\n')),
                 Horizontal(1, column));
    }
    return best;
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
    Commit(d.draft());
  }

  // A clear first: reset colour (when the terminal's is unknown) and clear.
  void Clear(bool reset) {
    Drafter d(avatar_, out_.end);
    if (avatar_) {
      d.draft().end = Cursor{1, 1, true, 3};
      d.Emit("\x0c");  // clear and home in colour 3
    } else {
      const int a = MostCommonBlank();
      const std::string colour = reset ? AnsiFullAttribute(a) : d.AttributeCode(d.cursor().attr, a);
      d.draft().end = Cursor{1, 1, false, a};  // xterm-like terminals do not home on 2J
      d.Emit(colour + "\x1b[2J");
    }
    Commit(d.draft());
  }

  // Up by `lines` from the bottom row, the new rows blank in the colour the
  // last row is to have.
  void Scroll(int lines) {
    Drafter d(avatar_, out_.end);
    d.MoveTo(1, kRows);
    d.Attribute(Want(kColumns, kRows).attr);
    d.Emit(std::string(static_cast<size_t>(lines), '\n'));
    Commit(d.draft());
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
    for (const Frame::Cut& cut : d.cuts) out_.cuts.push_back({base + cut.end, cut.cursor_known});
    work_.Feed(d.bytes);
    out_.end = d.end;
  }

  // The last cell of the screen, whose writing would scroll: put in place
  // sideways (see frame.h). A blank one is left to its row's erase.
  void DrawCorner() {
    const Cell& want = Want(kColumns, kRows);
    if (want == work_.At(kColumns, kRows) || want.ch == ' ') return;
    Drafter d(avatar_, out_.end);
    if (avatar_) {
      d.MoveTo(kColumns, kRows - 1);
      d.Glyph(want);
      d.Emit(std::string{kAvtCommand, '\x0b', '\x01', static_cast<char>(kRows - 1), static_cast<char>(kColumns),
                         static_cast<char>(kRows), static_cast<char>(kColumns)});
    } else {
      d.MoveTo(kColumns - 1, kRows);
      d.Glyph(want);
      d.Emit("\b\x1b[@");
      d.draft().end.column = kColumns - 1;
      d.Glyph(Want(kColumns - 1, kRows));
    }
    Commit(d.draft());
  }

  void DrawRow(int r) {
    if (SameRow(want_, r, work_, r)) return;
    // The blank tail: from column `tail` on, every cell is to be a blank
    // of one colour, which an erase to the end of the row makes.
    int tail = kColumns + 1;
    const int tail_attr = Want(kColumns, r).attr;
    if (Want(kColumns, r).ch == ' ')
      while (tail > 1 && Want(tail - 1, r) == Cell{' ', static_cast<unsigned char>(tail_attr)}) --tail;
    int first_changed = 0, first_in_tail = 0;
    for (int c = 1; c <= kColumns; ++c) {
      if (Want(c, r) == work_.At(c, r)) continue;
      if (first_changed == 0) first_changed = c;
      if (c >= tail && first_in_tail == 0) first_in_tail = c;
    }
    // The last cell of the screen, when it is to change, can only be erased.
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
        for (int k = 1; c + k <= end && k < 255 && Want(c + k, r) == want; ++k)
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

Frame FrameRenderer::Render(const Screen& target) const {
  // What the terminal is to show; a byte that ANSI cannot show is a blank.
  static const std::array<bool, 256> kAnsiControls = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = IsAnsiControl(static_cast<unsigned char>(c));
    return t;
  }();
  Cells want;
  for (int r = 1; r <= kRows; ++r)
    std::memcpy(&want[static_cast<size_t>(Index(1, r))], &target.At(1, r), sizeof(Cell) * kColumns);
  if (!avatar_)
    for (Cell& cell : want)
      if (kAnsiControls[cell.ch]) cell.ch = ' ';
  const Cursor cur{shown_.column(), shown_.row(), cursor_known_, shown_.attribute()};
  Draft best;
  best.end = cur;
  bool same = valid_ && cursor_known_ && target.column() == shown_.column() && target.row() == shown_.row();
  for (int r = 1; r <= kRows && same; ++r) same = SameRow(want, r, shown_, r);
  if (same) {
    // Nothing to draw; at most bells to ring.
  } else if (!valid_) {
    Screen blank = shown_;
    blank.Reset();
    Planner p(avatar_, std::move(blank), cur, want);
    p.Clear(true);
    p.Draw(target.column(), target.row());
    best = std::move(p.out());
  } else {
    Planner over(avatar_, shown_, cur, want);
    const int changed = over.Changed();
    over.Draw(target.column(), target.row());
    best = std::move(over.out());
    if (changed >= kClearWorthTrying) {
      Planner cleared(avatar_, shown_, cur, want);
      cleared.Clear(false);
      cleared.Draw(target.column(), target.row());
      if (cleared.out().bytes.size() < best.bytes.size()) best = std::move(cleared.out());
      // The screen moved up (lines written at the bottom): the terminal scrolls too.
      if (const int lines = ScrolledBy(want, shown_); lines > 0) {
        Planner scrolled(avatar_, shown_, cur, want);
        scrolled.Scroll(lines);
        scrolled.Draw(target.column(), target.row());
        if (scrolled.out().bytes.size() < best.bytes.size()) best = std::move(scrolled.out());
      }
    }
  }
  Frame frame{std::move(best.bytes), std::move(best.cuts)};
  if (target.bells() > shown_.bells()) {
    frame.bytes.append(static_cast<size_t>(target.bells() - shown_.bells()), '\a');
    frame.cuts.push_back({frame.bytes.size(), best.end.known});
  }
  return frame;
}

void FrameRenderer::Sent(std::string_view bytes, bool cursor_known) {
  shown_.Feed(bytes);
  cursor_known_ = cursor_known;
  valid_ = true;
}

}  // namespace doorkit
