#include "bench/optimal_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "doorkit/terminal/codes.h"
#include "doorkit/testing/host_bytes.h"

namespace bench {
namespace {

using doorkit::Cell;
using doorkit::Screen;
constexpr int kColumns = Screen::kColumns;
constexpr int kRows = Screen::kRows;
constexpr int kCells = kColumns * kRows;
constexpr int kCorner = kCells - 1;  // row 25, column 80
constexpr uint32_t kInf = UINT32_MAX;

// The cursor: certain, waiting after column 80 (the next glyph goes to the
// cell; a move must be absolute), not known (a move must be absolute).
enum Flag : int { kKnown = 0, kWrapped = 1, kUnknown = 2 };
constexpr int kFlags = 3;

bool BlankGlyph(unsigned char c) { return c == ' ' || c == 0 || c == 0xFF; }
int Background(int attr) { return (attr >> 4) & 7; }
int Column(int i) { return i % kColumns + 1; }
int Row(int i) { return i / kColumns + 1; }
int RowStart(int i) { return i / kColumns * kColumns; }
int RowEnd(int i) { return RowStart(i) + kColumns; }

// What a cell of the target is to show: a blank as a space.
Cell Showable(Cell c, bool avatar) {
  if (avatar ? !doorkit::AvatarShowsGlyph(c.ch) : !doorkit::AnsiGlyphByte(c.ch)) c.ch = ' ';
  if (BlankGlyph(c.ch)) c.ch = ' ';
  return c;
}

// Whether `shown` shows what `want` (a showable cell) is to.
bool Satisfies(const Cell& shown, const Cell& want) {
  if (want.ch == ' ') return BlankGlyph(shown.ch) && Background(shown.attr) == Background(want.attr);
  return shown == want;
}

// A way to begin the frame: its bytes, and the terminal after them.
struct Start {
  std::string prefix;
  Screen after;
  Flag flag = kKnown;
  int attr = -1;  // -1: not known
};

// How a state was reached.
enum Kind : uint8_t { kFromStart, kMoveInPlace, kErase, kWrite, kRun, kMove };
struct Step {
  int32_t prev = -1;  // the state before; for kFromStart the start's index
  Kind kind = kFromStart;
  uint8_t n = 0;  // kRun: the run's length
};

struct Best {
  uint32_t cost = kInf;
  int32_t state = -1;   // the last state
  bool corner = false;  // then the last cell by an insert
  std::string bytes;
};

class Encoder {
 public:
  Encoder(const Screen& target, int column, int row, bool avatar, Rules rules)
      : avatar_(avatar), black_(avatar || rules.erase_on_black), no_22_(rules.no_sgr_22),
        end_attr_(rules.end_attribute), column_(column), row_(row) {
    for (int i = 0; i < kCells; ++i) want_[i] = Showable(target.At(Column(i), Row(i)), avatar);
    // The backgrounds an erase may make.
    std::array<bool, 8> blank_on{};
    for (const Cell& w : want_)
      if (w.ch == ' ') blank_on[Background(w.attr)] = true;
    erase_index_.fill(0);
    erases_.push_back(-1);
    for (int b = 0; b < 8; ++b)
      if (blank_on[b] && (!black_ || b == 0)) {
        erase_index_[b] = static_cast<int>(erases_.size());
        erases_.push_back(b);
      }
  }

  // The colours the path may take: every cell's, the starts', and each of
  // them on another background that blanks are to have.
  void Colours(const std::vector<Start>& starts) {
    attr_index_.fill(-1);
    attrs_.clear();
    auto add = [&](int a) {
      if (a >= 0 && attr_index_[a] < 0) {
        attr_index_[a] = static_cast<int>(attrs_.size());
        attrs_.push_back(a);
      }
    };
    attrs_.assign(1, -1);  // index 0: not known
    for (const Cell& w : want_) add(w.attr);
    for (const Start& s : starts) add(s.attr);
    add(end_attr_);
    const size_t base = attrs_.size();
    for (size_t k = 1; k < base; ++k)
      for (size_t e = 1; e < erases_.size(); ++e) add((attrs_[k] & 0x8F) | (erases_[e] << 4));
    n_attrs_ = static_cast<int>(attrs_.size());
    attr_cost_.assign(static_cast<size_t>(n_attrs_ * n_attrs_), 0);
    for (int a = 0; a < n_attrs_; ++a)
      for (int b = 1; b < n_attrs_; ++b)
        attr_cost_[static_cast<size_t>(a * n_attrs_ + b)] = static_cast<uint8_t>(AttributeCode(attrs_[a], attrs_[b]).size());
    for (auto& list : blank_colours_) list.clear();
    for (int a = 1; a < n_attrs_; ++a) blank_colours_[Background(attrs_[a])].push_back(a);
  }

  // The shortest frame from one of `starts`, all of which leave the same
  // cells showing; `enough`: not wanted unless shorter.
  Best Solve(const std::vector<Start>& starts, uint32_t enough) {
    const Screen& base = starts.front().after;
    n_erases_ = static_cast<int>(erases_.size());
    // Which cells show as they are to, as the base has them or as an erase leaves them.
    ok_.assign(static_cast<size_t>(n_erases_ * kCells), 0);
    for (int i = 0; i < kCells; ++i) {
      ok_[i] = Satisfies(base.At(Column(i), Row(i)), want_[i]);
      for (int e = 1; e < n_erases_; ++e)
        ok_[static_cast<size_t>(e * kCells + i)] = want_[i].ch == ' ' && Background(want_[i].attr) == erases_[e];
    }
    // The first cell from each on, in its row, that does not (its row's end if none).
    next_bad_.assign(static_cast<size_t>(n_erases_ * kCells), 0);
    for (int e = 0; e < n_erases_; ++e)
      for (int i = kCells - 1; i >= 0; --i) {
        const size_t k = static_cast<size_t>(e * kCells + i);
        next_bad_[k] = !ok_[k] ? i : (i + 1 == RowEnd(i) ? RowEnd(i) : next_bad_[k + 1]);
      }
    // The first from each on, anywhere, as the base has it.
    first_bad_.assign(kCells + 1, kCells);
    for (int i = kCells - 1; i >= 0; --i) first_bad_[i] = !ok_[i] ? i : first_bad_[i + 1];

    // A lower bound: every glyph to change costs a byte (AVATAR: a run of
    // one glyph at most three).
    uint32_t bound = 0;
    for (int i = 0; i < kCells;) {
      int n = 1, bad = !ok_[i];
      while (i + n < kCells && want_[i + n] == want_[i]) bad += !ok_[i + n], ++n;
      if (want_[i].ch != ' ') bound += static_cast<uint32_t>(avatar_ ? std::min(bad, 3) : bad);
      i += n;
    }
    uint32_t cheapest_start = kInf;
    for (const Start& s : starts) cheapest_start = std::min(cheapest_start, static_cast<uint32_t>(s.prefix.size()));
    Best best;
    if (cheapest_start + bound >= enough) return best;

    const size_t states = static_cast<size_t>(kCells) * n_attrs_ * n_erases_ * kFlags;
    dist_.assign(states, kInf);
    steps_.assign(states, Step{});

    // Each start: on to the first row that is to change, or the end.
    const int first = first_bad_[0];
    for (size_t k = 0; k < starts.size(); ++k) {
      const Start& s = starts[k];
      const int a = s.attr < 0 ? 0 : attr_index_[s.attr];
      const uint32_t cost = static_cast<uint32_t>(s.prefix.size());
      const int c0 = s.flag == kKnown ? s.after.column() : 0, r0 = s.after.row();
      if (first == kCells) {
        const uint32_t total = cost + EndColour(a) + static_cast<uint32_t>(MoveLength(c0, r0, column_, row_));
        if (total < best.cost) best = Best{total, -1 - static_cast<int32_t>(k), false, {}};
        continue;
      }
      for (int q = RowStart(first); q <= first; ++q)
        Relax(State(q, a, 0, kKnown), cost + static_cast<uint32_t>(MoveLength(c0, r0, Column(q), Row(q))),
              Step{static_cast<int32_t>(k), kFromStart, 0});
    }

    std::vector<uint32_t> before_erase(static_cast<size_t>(n_attrs_ * n_erases_));
    const int erase_length = avatar_ ? 2 : 3;
    for (int p = 0; p < kCells; ++p) {
      const int column = Column(p), row = Row(p);
      // Not certain where the cursor is: an absolute move to it.
      for (int a = 0; a < n_attrs_; ++a)
        for (int e = 0; e < n_erases_; ++e)
          for (const Flag f : {kWrapped, kUnknown}) {
            const size_t s = State(p, a, e, f);
            if (dist_[s] == kInf) continue;
            Relax(State(p, a, e, kKnown), dist_[s] + static_cast<uint32_t>(MoveLength(0, row, column, row)),
                  Step{static_cast<int32_t>(s), kMoveInPlace, 0});
          }
      // An erase to the end of the row, in any colour of a blank's background.
      for (int a = 0; a < n_attrs_; ++a)
        for (int e = 0; e < n_erases_; ++e) before_erase[static_cast<size_t>(a * n_erases_ + e)] = dist_[State(p, a, e, kKnown)];
      for (int a = 0; a < n_attrs_; ++a)
        for (int e = 0; e < n_erases_; ++e) {
          const uint32_t d = before_erase[static_cast<size_t>(a * n_erases_ + e)];
          if (d == kInf) continue;
          for (int to = 1; to < n_attrs_; ++to) {
            const int e2 = erase_index_[Background(attrs_[to])];
            if (e2 == 0) continue;
            Relax(State(p, to, e2, kKnown), d + AttrCost(a, to) + static_cast<uint32_t>(erase_length),
                  Step{static_cast<int32_t>(State(p, a, e, kKnown)), kErase, 0});
          }
        }
      // On from every state at this cell but those another colour makes
      // as cheaply (it and a change to this colour cost no more: a colour
      // change never costs more than two in a row).
      for (int e = 0; e < n_erases_; ++e)
        for (const Flag f : {kKnown, kWrapped, kUnknown}) {
          int cheapest = -1;
          for (int a = 0; a < n_attrs_; ++a)
            if (dist_[State(p, a, e, f)] != kInf &&
                (cheapest < 0 || dist_[State(p, a, e, f)] < dist_[State(p, cheapest, e, f)]))
              cheapest = a;
          if (cheapest < 0) continue;
          const uint32_t least = dist_[State(p, cheapest, e, f)];
          for (int a = 0; a < n_attrs_; ++a) {
            const uint32_t d = dist_[State(p, a, e, f)];
            if (d == kInf || d >= best.cost) continue;
            if (a != cheapest && d >= least + (a == 0 ? 0 : AttrCost(cheapest, a))) continue;
            Onwards(p, a, e, f, d, best);
          }
        }
    }
    return best;
  }

  // The bytes of a solution.
  std::string Bytes(const std::vector<Start>& starts, const Best& best) const {
    std::vector<std::pair<int32_t, Step>> path;  // (state, how reached), first to last
    int32_t start = 0;
    if (best.state < 0) {
      start = -1 - best.state;
    } else {
      for (int32_t s = best.state;;) {
        const Step& step = steps_[static_cast<size_t>(s)];
        path.push_back({s, step});
        if (step.kind == kFromStart) {
          start = step.prev;
          break;
        }
        s = step.prev;
      }
      std::reverse(path.begin(), path.end());
    }
    const Start& st = starts[static_cast<size_t>(start)];
    std::string out = st.prefix;
    int attr = st.attr;
    int column = st.flag == kKnown ? st.after.column() : 0, row = st.after.row();
    for (const auto& [s, step] : path) {
      const int p = static_cast<int>(s / (static_cast<size_t>(n_attrs_) * n_erases_ * kFlags));
      const int a = attrs_[static_cast<size_t>(s / (n_erases_ * kFlags) % n_attrs_)];
      switch (step.kind) {
        case kFromStart:
        case kMoveInPlace:
        case kMove:
          out += MoveCode(column, row, Column(p), Row(p));
          column = Column(p), row = Row(p);
          break;
        case kErase:
          out += AttributeCode(attr, a);
          attr = a;
          out += avatar_ ? "\x16\x07" : "\x1b[K";
          break;
        case kWrite:
        case kRun: {
          // The cell written is the one before p (the run's first n before p).
          const int n = step.kind == kRun ? step.n : 1;
          const int first = p - n;
          out += AttributeCode(attr, a);
          attr = a;
          const unsigned char ch = want_[first].ch;
          if (step.kind == kRun) out += doorkit::AvatarRun(ch, n);
          else out += Glyph(ch);
          column = (first + n) % kColumns == 0 ? 0 : Column(first + n);
          row = (first + n) % kColumns == 0 ? Row(first + n - 1) : Row(first + n);
          break;
        }
      }
    }
    if (best.corner) {
      const Cell& corner = want_[kCorner];
      const Cell& before = want_[kCorner - 1];
      out += AttributeCode(attr, corner.attr) + Glyph(corner.ch) + AttributeCode(corner.attr, before.attr);
      attr = before.attr;
      out += avatar_ ? "\x16\x05\x16\x09" : "\b\x1b[@";
      out += Glyph(before.ch);
      if (avatar_) out += "\x16\x05";
      column = avatar_ ? kColumns - 1 : kColumns;
      row = kRows;
    }
    if (end_attr_ >= 0) out += AttributeCode(attr, end_attr_);
    out += MoveCode(column, row, column_, row_);
    return out;
  }

  int Attr(int index) const { return attrs_[static_cast<size_t>(index)]; }

 private:
  size_t State(int p, int a, int e, int f) const {
    return ((static_cast<size_t>(p) * n_attrs_ + a) * n_erases_ + e) * kFlags + f;
  }
  void Relax(size_t s, uint32_t d, Step step) {
    if (d < dist_[s]) {
      dist_[s] = d;
      steps_[s] = step;
    }
  }
  uint32_t AttrCost(int from, int to) const {
    return from == to ? 0 : attr_cost_[static_cast<size_t>(from * n_attrs_ + to)];
  }
  std::string AttributeCode(int from, int to) const {
    if (from == to) return {};
    if (avatar_) return doorkit::AvatarAttributeCode(from, to);
    // Without SGR 22 and 25: from a colour bright or blinking where `to` is not, a reset.
    if (no_22_ && from >= 0 && (((from & 8) && !(to & 8)) || ((from & 0x80) && !(to & 0x80))))
      return doorkit::AnsiAttributeCode(-1, to);
    return doorkit::AnsiAttributeCode(from, to);
  }
  int MoveLength(int c0, int r0, int c, int r) const {
    return avatar_ ? doorkit::AvatarMoveLength(c0, r0, c, r) : doorkit::AnsiMoveLength(c0, r0, c, r);
  }
  std::string MoveCode(int c0, int r0, int c, int r) const {
    return avatar_ ? doorkit::AvatarMoveCode(c0, r0, c, r) : doorkit::AnsiMoveCode(c0, r0, c, r);
  }
  int GlyphLength(unsigned char ch) const { return avatar_ && !doorkit::AvatarGlyphByte(ch) ? 3 : 1; }
  std::string Glyph(unsigned char ch) const {
    if (avatar_ && !doorkit::AvatarGlyphByte(ch)) return std::string{'\x19', static_cast<char>(ch), '\x01'};
    return std::string(1, static_cast<char>(ch));
  }
  bool Ok(int e, int i) const { return ok_[static_cast<size_t>(e * kCells + i)]; }
  int NextBad(int e, int i) const { return next_bad_[static_cast<size_t>(e * kCells + i)]; }

  // The colours cell i may be written in.
  template <typename F>
  void ForColours(int i, F&& f) const {
    const Cell& w = want_[i];
    if (w.ch != ' ') {
      f(attr_index_[w.attr]);
      return;
    }
    for (int a : blank_colours_[Background(w.attr)]) f(a);
  }

  // Where the cells after the last written one stand: the next cell, its
  // row's erase and the cursor.
  void Landed(int end, int a, int e, int from_row, uint32_t d, Step step) {
    if (end >= kCells) return;
    if (end % kColumns == 0) Relax(State(end, a, 0, kWrapped), d, step);
    else Relax(State(end, a, Row(end) == from_row ? e : 0, kKnown), d, step);
  }

  void Onwards(int p, int a, int e, Flag f, uint32_t d, Best& best) {
    const int column = Column(p), row = Row(p);
    const int32_t self = static_cast<int32_t>(State(p, a, e, f));
    const int c0 = f == kKnown ? column : 0;
    // Done: the rest shows as it is to; the cursor to its place.
    const int row_end = RowEnd(p);
    if (NextBad(e, p) == row_end && (row_end == kCells || first_bad_[row_end] == kCells)) {
      const uint32_t total = d + EndColour(a) + static_cast<uint32_t>(MoveLength(c0, row, column_, row_));
      if (total < best.cost) best = Best{total, self, false, {}};
    }
    if (f != kUnknown && p != kCorner) {
      // The cell written.
      ForColours(p, [&](int to) {
        Landed(p + 1, to, e, row, d + AttrCost(a, to) + static_cast<uint32_t>(GlyphLength(want_[p].ch)),
               Step{self, kWrite, 1});
      });
      // An AVATAR run of it over the cells ahead that are to show the same.
      if (avatar_) {
        ForColours(p, [&](int to) {
          const Cell cell{want_[p].ch, static_cast<unsigned char>(attrs_[static_cast<size_t>(to)])};
          const uint32_t colour = d + AttrCost(a, to);
          for (int n = 2; n <= 255 && p + n - 1 < kCorner && Satisfies(cell, want_[p + n - 1]); ++n)
            Landed(p + n, to, e, row, colour + static_cast<uint32_t>(doorkit::AvatarRunLength(cell.ch, n)),
                   Step{self, kRun, static_cast<uint8_t>(n)});
        });
      }
    }
    // The last cell of the screen: written at column 79, pushed right by an insert.
    if (f == kKnown && p == kCorner - 1) {
      const Cell& corner = want_[kCorner];
      const Cell& before = want_[kCorner - 1];
      const int ci = attr_index_[corner.attr], bi = attr_index_[before.attr];
      const uint32_t pair = AttrCost(a, ci) + static_cast<uint32_t>(GlyphLength(corner.ch)) + AttrCost(ci, bi) +
                            (avatar_ ? 6u : 4u) + static_cast<uint32_t>(GlyphLength(before.ch));
      const uint32_t total = d + pair + EndColour(bi) +
                             static_cast<uint32_t>(MoveLength(avatar_ ? kColumns - 1 : kColumns, kRows, column_, row_));
      if (total < best.cost) best = Best{total, self, true, {}};
    }
    // A move on, over cells that show as they are to, to any cell up to the next that does not.
    const int bad = NextBad(e, p);
    for (int q = p + 1; q <= std::min(bad, row_end - 1); ++q)
      Relax(State(q, a, e, kKnown), d + static_cast<uint32_t>(MoveLength(c0, row, Column(q), row)), Step{self, kMove, 0});
    if (bad == row_end && row_end < kCells) {
      const int next = first_bad_[row_end];
      if (next < kCells)
        for (int q = RowStart(next); q <= next; ++q)
          Relax(State(q, a, 0, kKnown), d + static_cast<uint32_t>(MoveLength(c0, row, Column(q), Row(q))),
                Step{self, kMove, 0});
    }
  }

  // The colour change to the colour the frame is to end in.
  uint32_t EndColour(int a) const { return end_attr_ < 0 ? 0 : AttrCost(a, attr_index_[end_attr_]); }

  bool avatar_;
  bool black_;    // erases on black only
  bool no_22_;    // no SGR 22 or 25
  int end_attr_;  // -1: any
  int column_, row_;
  std::array<Cell, kCells> want_{};
  std::vector<int> erases_;  // index 0: none; then backgrounds
  std::array<int, 8> erase_index_{};
  std::vector<int> attrs_;   // index 0: not known
  std::array<int, 256> attr_index_{};
  std::array<std::vector<int>, 8> blank_colours_;
  std::vector<uint8_t> attr_cost_;
  int n_attrs_ = 0, n_erases_ = 0;
  std::vector<uint8_t> ok_;
  std::vector<int> next_bad_, first_bad_;
  std::vector<uint32_t> dist_;
  std::vector<Step> steps_;
};

// How many rows (1 to 3) the target has moved up from what is shown, when
// most rows are found that many rows lower; 0 if not.
int ScrolledBy(const Screen& target, const Screen& shown) {
  int best = 0, best_rows = 0;
  for (int lines = 0; lines <= 3; ++lines) {
    int rows = 0;
    for (int r = 1; r + lines <= kRows; ++r) {
      bool same = true;
      for (int c = 1; c <= kColumns && same; ++c) same = target.At(c, r) == shown.At(c, r + lines);
      rows += same;
    }
    if (rows > best_rows) best = lines, best_rows = rows;
  }
  return best_rows >= kRows / 2 ? best : 0;
}

}  // namespace

bool ShowsTheSame(const Screen& shown, const Screen& target, bool avatar) {
  for (int i = 0; i < kCells; ++i)
    if (!Satisfies(shown.At(Column(i), Row(i)), Showable(target.At(Column(i), Row(i)), avatar))) return false;
  return true;
}

std::string OptimalFrame(const Screen* shown, bool cursor_known, bool attribute_known, const Screen& target,
                         int column, int row, bool avatar, Rules rules) {
  Encoder encoder(target, column, row, avatar, rules);
  Screen fresh;
  fresh.SetAvatar(avatar);
  Screen from = shown ? *shown : fresh;
  from.SetAvatar(avatar);
  const bool known = shown && cursor_known;
  const int attr = shown && attribute_known ? shown->attribute() : -1;
  auto sgr = [&](int old_colour, int colour) {
    if (rules.no_sgr_22 && old_colour >= 0 &&
        (((old_colour & 8) && !(colour & 8)) || ((old_colour & 0x80) && !(colour & 0x80))))
      old_colour = -1;
    return doorkit::AnsiAttributeCode(old_colour, colour);
  };
  auto after = [&](const std::string& bytes) {
    Screen s = from;
    s.Feed(bytes);
    return s;
  };

  // The ways to begin, in groups that leave the same cells.
  std::vector<std::vector<Start>> groups;
  if (shown) groups.push_back({Start{"", from, known ? kKnown : kUnknown, attr}});
  const std::string cr = !known || from.column() == kColumns ? "\r" : "";
  if (avatar) {
    std::string clear = cr;
    if (attr < 0 || (attr & 0x70)) clear += doorkit::AvatarAttributeCode(attr, 3);
    clear += "\x0c";
    groups.push_back({Start{clear, after(clear), kKnown, -1}});
  } else {
    // In every colour that has a background some blank is to have.
    std::array<bool, 8> blank_on{};
    for (int i = 0; i < kCells; ++i) {
      const Cell w = Showable(target.At(Column(i), Row(i)), avatar);
      if (w.ch == ' ') blank_on[Background(w.attr)] = true;
    }
    if (std::none_of(blank_on.begin(), blank_on.end(), [](bool b) { return b; })) blank_on[0] = true;
    std::array<bool, 256> seen{};
    std::vector<int> colours;
    for (int i = 0; i < kCells; ++i) colours.push_back(target.At(Column(i), Row(i)).attr);
    if (attr >= 0) colours.push_back(attr);
    if (rules.erase_on_black) blank_on = {true};
    for (int b = 0; b < 8; ++b) {
      if (!blank_on[b]) continue;
      std::vector<Start> group;
      auto add = [&](int a) {
        if (seen[a]) return;
        seen[a] = true;
        const std::string clear = cr + sgr(attr, a) + "\x1b[2J";
        group.push_back(Start{clear, after(clear), kUnknown, a});
      };
      for (int a : colours)
        if (Background(a) == b) add(a);
      for (int a : colours) add((a & 0x8F) | (b << 4));
      groups.push_back(std::move(group));
    }
  }
  // The screen moved up: line feeds on the last row.
  if (shown)
    if (const int lines = ScrolledBy(target, from); lines > 0)
      for (const int a : {static_cast<int>(target.At(kColumns, kRows).attr), attr}) {
        if (a < 0 || (avatar && (a & 0x70))) continue;
        const std::string move = avatar ? doorkit::AvatarMoveCode(known ? from.column() : 0, from.row(), 1, kRows)
                                        : doorkit::AnsiMoveCode(known ? from.column() : 0, from.row(), 1, kRows);
        const std::string scroll = move + (avatar ? doorkit::AvatarAttributeCode(attr, a) : sgr(attr, a)) +
                                   std::string(static_cast<size_t>(lines), '\n');
        groups.push_back({Start{scroll, after(scroll), kKnown, a}});
      }

  std::vector<Start> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  encoder.Colours(all);
  Best best;
  std::vector<Start> best_group;
  for (const auto& g : groups) {
    Best b = encoder.Solve(g, best.cost);
    if (b.cost < best.cost) {
      b.bytes = encoder.Bytes(g, b);
      if (b.bytes.size() != b.cost) {
        std::fprintf(stderr, "optimal encoder: %zu bytes written for a path of %u\n", b.bytes.size(), b.cost);
        std::abort();
      }
      best = std::move(b);
    }
  }
  const int bells = target.bells() - (shown ? shown->bells() : 0);
  if (bells > 0) best.bytes.append(static_cast<size_t>(bells), '\a');

  // Replayed, as sent and behind a host that puts a CR before every LF.
  for (const std::string& bytes : {best.bytes, doorkit::testing::WithCrBeforeLf(best.bytes)}) {
    Screen replay = from;
    replay.Feed(bytes);
    if (!ShowsTheSame(replay, target, avatar) || replay.column() != column || replay.row() != row ||
        replay.InSequence()) {
      std::fprintf(stderr, "optimal encoder: the frame does not make the target\n%s\n", replay.Dump().c_str());
      std::abort();
    }
  }
  return best.bytes;
}

}  // namespace bench
