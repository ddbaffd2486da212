// The local screen model and its terminal parser.
//
// The screen is plain data: 25 rows of 80 {character, attribute} cells, a
// cursor, the current attribute and a saved cursor, changed by a handful of
// procedures (put, clear area, scroll area, insert/delete character).
//
// The parser is a table. Every state has rows {first byte, last byte,
// action, next state}; the first row whose range holds the byte wins, the
// state becomes the row's next state and then the action runs (an action may
// change the state again, e.g. to hand the byte back to the ground state).
// All parser state lives in the Screen, so a sequence may be split across
// Feed calls at any byte.
//
// Ground (ANSI-BBS terminal):
//   0 ignored; 7 counts a bell; 8 one left (not past column 1); 9 to the next
//   tab stop (9, 17, ..., 73, then 80); 10 one down, scrolling at the bottom;
//   13 to column 1; 12 clears the screen in the current attribute and homes
//   (AVATAR: in attribute 3, which becomes current); ESC starts a sequence;
//   every other byte is a CP437 glyph, put at the cursor. Writing column 80
//   wraps at once to column 1 of the next row; a new line at the bottom
//   scrolls the screen up, the new row blank in the current attribute.
// ESC: '[' starts a control sequence; any other byte drops the ESC and is
//   handled as in ground.
// Control sequence: digits and ';' make up to 16 parameters of at most 999
//   each (more are dropped); a private or intermediate byte makes the
//   sequence one that is swallowed; the final byte (0x40-0x7E) is looked up
//   in a table sorted by final byte; unknown finals do nothing. A control
//   byte or a byte above 0x7E breaks the sequence off and is handled as in
//   ground.
// AVATAR (when on): 0x19 c n puts glyph c n times (c is never a control);
//   0x16 starts a command whose argument bytes are states of their own. An
//   unknown command byte is swallowed with the 0x16. Choices where AVATAR
//   implementations disagree:
//   - 0x16 0x09 insert mode lasts until the next AVATAR command other than
//     0x19 and 0x16 0x19; while on, glyphs push the rest of the row right.
//   - 0x16 0x0A/0x0B n t l b r scroll the window rows t-b, columns l-r up or
//     down n lines (clamped; n = 0 does nothing, n >= height blanks it).
//   - 0x16 0x0C a r c clears, and 0x16 0x0D a ch r c fills, the area of r
//     rows and c columns whose top left corner is the cursor (cut at the
//     screen's edge) in attribute a, which becomes current (bit 7 masked);
//     the cursor stays.
//   - 0x16 0x19 n p1..pn count feeds the pattern count times through the
//     parser; a pattern repeat inside a repeated pattern runs only once, so
//     nesting cannot multiply work.
#include "doorkit/terminal/screen.h"

#include "doorkit/terminal/codes.h"

#include <algorithm>
#include <iterator>

#include "doorkit/terminal/cp437.h"

namespace doorkit {

namespace {

enum State : int {
  kGround = 0,
  kEscape,
  kCsi,
  kCsiIgnore,
  kAvtCommand,
  kAvtAttribute,
  kAvtRow,
  kAvtColumn,
  kAvtArea,
  kAvtRunChar,
  kAvtRunCount,
  kAvtPatternLength,
  kAvtPatternByte,
  kAvtPatternCount,
  kStateCount
};

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kAvtCmd = 0x16;
constexpr unsigned char kAvtRun = 0x19;
constexpr int kMaxParamValue = 999;
constexpr int kMaxRepeatDepth = 1;

const Cell kBlankCell{' ', 7};

// PC colour c is ANSI colour digit kAnsiDigit[c]; the table is its own inverse.
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

class ScreenParser {
 public:
  using Action = void (*)(Screen&, unsigned char);
  struct Row {
    unsigned char first, last;
    Action action;
    State next;
  };
  struct Span {
    const Row* rows;
    size_t size;
  };

  static void Step(Screen& s, unsigned char b) {
    const Span span = (s.state_ == kGround && s.avatar_) ? Span{kAvatarGround, std::size(kAvatarGround)}
                                                          : kTables[s.state_];
    for (size_t i = 0; i < span.size; ++i) {
      const Row& r = span.rows[i];
      if (b < r.first || b > r.last) continue;
      s.state_ = r.next;
      r.action(s, b);
      return;
    }
  }

  // ---- cell procedures ------------------------------------------------------

  static Cell& CellAt(Screen& s, int column, int row) { return s.cells_[row - 1][column - 1]; }

  // Whole stretches of a row at a time: an AVATAR pattern may repeat a
  // window's scroll 255 times.
  static void ClearArea(Screen& s, int left, int top, int right, int bottom, Cell blank) {
    for (int r = top; r <= bottom; ++r) {
      auto& row = s.cells_[static_cast<std::size_t>(r - 1)];
      std::fill(row.begin() + (left - 1), row.begin() + right, blank);
    }
  }
  static void CopyRowStretch(Screen& s, int from_row, int to_row, int left, int right) {
    const auto& from = s.cells_[static_cast<std::size_t>(from_row - 1)];
    std::copy(from.begin() + (left - 1), from.begin() + right,
              s.cells_[static_cast<std::size_t>(to_row - 1)].begin() + (left - 1));
  }

  // Moves the window's rows up by n (down for n < 0), blanking the rows that open.
  static void ScrollArea(Screen& s, int left, int top, int right, int bottom, int n, Cell blank) {
    const int height = bottom - top + 1;
    if (n == 0 || height <= 0 || left > right) return;
    if (n >= height || -n >= height) {
      ClearArea(s, left, top, right, bottom, blank);
      return;
    }
    if (n > 0) {
      for (int r = top; r <= bottom - n; ++r) CopyRowStretch(s, r + n, r, left, right);
      ClearArea(s, left, bottom - n + 1, right, bottom, blank);
    } else {
      const int m = -n;
      for (int r = bottom; r >= top + m; --r) CopyRowStretch(s, r - m, r, left, right);
      ClearArea(s, left, top, right, top + m - 1, blank);
    }
  }

  static Cell Blank(const Screen& s) { return Cell{' ', s.attr_}; }

  static void InsertCells(Screen& s, int n) {
    auto& line = s.cells_[s.row_ - 1];
    const int at = s.column_ - 1;
    n = std::min(n, Screen::kColumns - at);
    std::copy_backward(line.begin() + at, line.end() - n, line.end());
    std::fill(line.begin() + at, line.begin() + at + n, Blank(s));
  }

  static void DeleteCells(Screen& s, int n) {
    auto& line = s.cells_[s.row_ - 1];
    const int at = s.column_ - 1;
    n = std::min(n, Screen::kColumns - at);
    std::copy(line.begin() + at + n, line.end(), line.begin() + at);
    std::fill(line.end() - n, line.end(), Blank(s));
  }

  static void NewLine(Screen& s) {
    if (s.row_ < s.rows_) ++s.row_;
    else ScrollArea(s, 1, 1, Screen::kColumns, s.rows_, 1, Blank(s));
  }

  static void Put(Screen& s, unsigned char c) {
    if (s.insert_) InsertCells(s, 1);
    CellAt(s, s.column_, s.row_) = Cell{c, s.attr_};
    if (s.column_ < Screen::kColumns) {
      ++s.column_;
    } else {
      s.column_ = 1;
      NewLine(s);
    }
  }

  static void MoveTo(Screen& s, int column, int row) {
    s.column_ = std::clamp(column, 1, Screen::kColumns);
    s.row_ = std::clamp(row, 1, s.rows_);
  }

  static void ClearScreen(Screen& s) {
    ClearArea(s, 1, 1, Screen::kColumns, s.rows_, Blank(s));
    MoveTo(s, 1, 1);
  }

  // ---- ground ---------------------------------------------------------------

  static void Nothing(Screen&, unsigned char) {}
  static void Print(Screen& s, unsigned char b) { Put(s, b); }
  static void Bell(Screen& s, unsigned char) { ++s.bells_; }
  static void Backspace(Screen& s, unsigned char) { s.column_ = std::max(1, s.column_ - 1); }
  static void Tab(Screen& s, unsigned char) {
    s.column_ = std::min(Screen::kColumns, ((s.column_ - 1) / 8 + 1) * 8 + 1);
  }
  static void LineFeed(Screen& s, unsigned char) { NewLine(s); }
  static void CarriageReturn(Screen& s, unsigned char) { s.column_ = 1; }
  static void FormFeed(Screen& s, unsigned char) { ClearScreen(s); }
  static void AvatarFormFeed(Screen& s, unsigned char) {
    s.insert_ = false;
    s.attr_ = 3;
    ClearScreen(s);
  }
  // Hands the byte to the ground state (the row has set it already).
  static void Replay(Screen& s, unsigned char b) { Step(s, b); }

  // ---- ANSI control sequences -------------------------------------------------

  static void CsiStart(Screen& s, unsigned char) {
    s.params_.fill(0);
    s.nparams_ = 0;
  }
  static void CsiDigit(Screen& s, unsigned char b) {
    if (s.nparams_ == 0) s.nparams_ = 1;
    if (s.nparams_ > Screen::kMaxParams) return;
    uint16_t& p = s.params_[s.nparams_ - 1];
    p = static_cast<uint16_t>(std::min(p * 10 + (b - '0'), kMaxParamValue));
  }
  static void CsiSeparator(Screen& s, unsigned char) {
    if (s.nparams_ == 0) s.nparams_ = 1;
    if (s.nparams_ <= Screen::kMaxParams) ++s.nparams_;
  }
  // Parameter i (0-based); missing or 0 gives `fallback`.
  static int Param(const Screen& s, int i, int fallback) {
    if (i >= std::min(s.nparams_, Screen::kMaxParams)) return fallback;
    const int v = s.params_[i];
    return v == 0 ? fallback : v;
  }
  static int ParamCount(const Screen& s) { return std::min(s.nparams_, Screen::kMaxParams); }

  static void CsiInsertChars(Screen& s) { InsertCells(s, Param(s, 0, 1)); }
  static void CsiUp(Screen& s) { MoveTo(s, s.column_, s.row_ - Param(s, 0, 1)); }
  static void CsiDown(Screen& s) { MoveTo(s, s.column_, s.row_ + Param(s, 0, 1)); }
  static void CsiRight(Screen& s) { MoveTo(s, s.column_ + Param(s, 0, 1), s.row_); }
  static void CsiLeft(Screen& s) { MoveTo(s, s.column_ - Param(s, 0, 1), s.row_); }
  static void CsiPosition(Screen& s) { MoveTo(s, Param(s, 1, 1), Param(s, 0, 1)); }
  static void CsiEraseDisplay(Screen& s) {
    const Cell blank = Blank(s);
    switch (Param(s, 0, 0)) {
      case 0:
        ClearArea(s, s.column_, s.row_, Screen::kColumns, s.row_, blank);
        if (s.row_ < s.rows_) ClearArea(s, 1, s.row_ + 1, Screen::kColumns, s.rows_, blank);
        break;
      case 1:
        if (s.row_ > 1) ClearArea(s, 1, 1, Screen::kColumns, s.row_ - 1, blank);
        ClearArea(s, 1, s.row_, s.column_, s.row_, blank);
        break;
      case 2:
        ClearScreen(s);  // BBS terminals home the cursor too
        break;
      default:
        break;
    }
  }
  static void CsiEraseLine(Screen& s) {
    const Cell blank = Blank(s);
    switch (Param(s, 0, 0)) {
      case 0: ClearArea(s, s.column_, s.row_, Screen::kColumns, s.row_, blank); break;
      case 1: ClearArea(s, 1, s.row_, s.column_, s.row_, blank); break;
      case 2: ClearArea(s, 1, s.row_, Screen::kColumns, s.row_, blank); break;
      default: break;
    }
  }
  static void CsiInsertLines(Screen& s) {
    ScrollArea(s, 1, s.row_, Screen::kColumns, s.rows_, -Param(s, 0, 1), Blank(s));
  }
  static void CsiDeleteLines(Screen& s) {
    ScrollArea(s, 1, s.row_, Screen::kColumns, s.rows_, Param(s, 0, 1), Blank(s));
  }
  static void CsiDeleteChars(Screen& s) { DeleteCells(s, Param(s, 0, 1)); }
  static void CsiSave(Screen& s) {
    s.saved_column_ = s.column_;
    s.saved_row_ = s.row_;
  }
  static void CsiRestore(Screen& s) { MoveTo(s, s.saved_column_, s.saved_row_); }

  static void CsiGraphics(Screen& s) {
    const int n = std::max(1, ParamCount(s));
    int a = s.attr_;
    for (int i = 0; i < n; ++i) {
      const int p = i < ParamCount(s) ? s.params_[i] : 0;
      if (p == 0) a = 7;
      else if (p == 1) a |= 0x08;
      else if (p == 22) a &= ~0x08;
      else if (p == 5) a |= 0x80;
      else if (p == 25) a &= ~0x80;
      else if (p == 7) a = (a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07);
      else if (p >= 30 && p <= 37) a = (a & ~0x07) | kAnsiDigit[p - 30];
      else if (p == 39) a = (a & ~0x07) | 7;
      else if (p >= 40 && p <= 47) a = (a & ~0x70) | (kAnsiDigit[p - 40] << 4);
      else if (p == 49) a &= ~0x70;
    }
    s.attr_ = static_cast<unsigned char>(a);
  }

  struct Command {
    unsigned char final;
    void (*run)(Screen&);
  };
  static constexpr Command kCommands[] = {
      {'@', CsiInsertChars}, {'A', CsiUp},        {'B', CsiDown},         {'C', CsiRight},
      {'D', CsiLeft},        {'H', CsiPosition},  {'J', CsiEraseDisplay}, {'K', CsiEraseLine},
      {'L', CsiInsertLines}, {'M', CsiDeleteLines}, {'P', CsiDeleteChars}, {'f', CsiPosition},
      {'m', CsiGraphics},    {'s', CsiSave},      {'u', CsiRestore},
  };

  static void CsiDispatch(Screen& s, unsigned char b) {
    const auto* end = std::end(kCommands);
    const auto* it = std::lower_bound(std::begin(kCommands), end, b,
                                      [](const Command& c, unsigned char f) { return c.final < f; });
    if (it != end && it->final == b) it->run(s);
  }

  // ---- AVATAR -----------------------------------------------------------------

  static void AvtBegin(Screen& s, unsigned char) { s.nargs_ = 0; }
  static void EndInsert(Screen& s) { s.insert_ = false; }
  static void AvtSetAttribute(Screen& s, unsigned char b) { s.attr_ = b & 0x7F; }
  static void AvtBlink(Screen& s, unsigned char) {
    EndInsert(s);
    s.attr_ |= 0x80;
  }
  static void AvtMove(Screen& s, unsigned char b) {
    EndInsert(s);
    switch (b) {
      case 0x03: MoveTo(s, s.column_, s.row_ - 1); break;
      case 0x04: MoveTo(s, s.column_, s.row_ + 1); break;
      case 0x05: MoveTo(s, s.column_ - 1, s.row_); break;
      default: MoveTo(s, s.column_ + 1, s.row_); break;
    }
  }
  static void AvtClearLine(Screen& s, unsigned char) {
    EndInsert(s);
    ClearArea(s, s.column_, s.row_, Screen::kColumns, s.row_, Blank(s));
  }
  static void AvtInsertOn(Screen& s, unsigned char) { s.insert_ = true; }
  static void AvtDeleteChar(Screen& s, unsigned char) {
    EndInsert(s);
    DeleteCells(s, 1);
  }
  static void AvtEnd(Screen& s, unsigned char) { EndInsert(s); }
  static void AvtSaveArg(Screen& s, unsigned char b) {
    if (s.nargs_ < static_cast<int>(std::size(s.args_))) s.args_[s.nargs_++] = b;
  }
  static void AvtAttributeCommand(Screen& s, unsigned char) { EndInsert(s); }
  static void AvtGotoCommand(Screen& s, unsigned char) { EndInsert(s); }
  static void AvtGoto(Screen& s, unsigned char b) { MoveTo(s, b, s.args_[0]); }

  static int AreaArgCount(unsigned char command) {
    switch (command) {
      case 0x0A:
      case 0x0B: return 5;
      case 0x0C: return 3;
      default: return 4;
    }
  }
  static void AvtAreaBegin(Screen& s, unsigned char b) {
    EndInsert(s);
    s.command_ = b;
    s.nargs_ = 0;
  }
  static void AvtAreaArg(Screen& s, unsigned char b) {
    AvtSaveArg(s, b);
    if (s.nargs_ < AreaArgCount(s.command_)) return;
    s.state_ = kGround;
    const unsigned char* a = s.args_;
    if (s.command_ == 0x0A || s.command_ == 0x0B) {
      const int top = std::clamp<int>(a[1], 1, s.rows_);
      const int left = std::clamp<int>(a[2], 1, Screen::kColumns);
      const int bottom = std::clamp<int>(a[3], 1, s.rows_);
      const int right = std::clamp<int>(a[4], 1, Screen::kColumns);
      if (top > bottom || left > right) return;
      ScrollArea(s, left, top, right, bottom, s.command_ == 0x0A ? a[0] : -a[0], Blank(s));
      return;
    }
    s.attr_ = a[0] & 0x7F;
    const unsigned char ch = s.command_ == 0x0C ? ' ' : a[1];
    const int rows = s.command_ == 0x0C ? a[1] : a[2];
    const int columns = s.command_ == 0x0C ? a[2] : a[3];
    if (rows == 0 || columns == 0) return;
    ClearArea(s, s.column_, s.row_, std::min(Screen::kColumns, s.column_ + columns - 1),
              std::min(s.rows_, s.row_ + rows - 1), Cell{ch, s.attr_});
  }

  static void AvtRunCount(Screen& s, unsigned char n) {
    for (int i = 0; i < n; ++i) Put(s, s.args_[0]);
  }

  static void AvtPatternLength(Screen& s, unsigned char n) {
    s.pattern_.clear();
    s.pattern_length_ = n;
    if (n == 0) s.state_ = kAvtPatternCount;
  }
  static void AvtPatternByte(Screen& s, unsigned char b) {
    s.pattern_.push_back(static_cast<char>(b));
    if (static_cast<int>(s.pattern_.size()) >= s.pattern_length_) s.state_ = kAvtPatternCount;
  }
  static void AvtPatternRepeat(Screen& s, unsigned char count) {
    const std::string pattern = std::move(s.pattern_);
    s.pattern_.clear();
    const int times = s.repeat_depth_ >= kMaxRepeatDepth ? std::min<int>(count, 1) : count;
    ++s.repeat_depth_;
    for (int i = 0; i < times; ++i)
      for (char c : pattern) Step(s, static_cast<unsigned char>(c));
    --s.repeat_depth_;
  }

  // ---- the table ----------------------------------------------------------------

  static constexpr Row kGroundRows[] = {
      {0x00, 0x00, Nothing, kGround},        {0x07, 0x07, Bell, kGround},
      {0x08, 0x08, Backspace, kGround},      {0x09, 0x09, Tab, kGround},
      {0x0A, 0x0A, LineFeed, kGround},       {0x0C, 0x0C, FormFeed, kGround},
      {0x0D, 0x0D, CarriageReturn, kGround}, {kEsc, kEsc, Nothing, kEscape},
      {0x00, 0xFF, Print, kGround},
  };
  static constexpr Row kAvatarGround[] = {
      {0x00, 0x00, Nothing, kGround},        {0x07, 0x07, Bell, kGround},
      {0x08, 0x08, Backspace, kGround},      {0x09, 0x09, Tab, kGround},
      {0x0A, 0x0A, LineFeed, kGround},       {0x0C, 0x0C, AvatarFormFeed, kGround},
      {0x0D, 0x0D, CarriageReturn, kGround}, {kEsc, kEsc, Nothing, kEscape},
      {kAvtCmd, kAvtCmd, AvtBegin, kAvtCommand}, {kAvtRun, kAvtRun, AvtBegin, kAvtRunChar},
      {0x00, 0xFF, Print, kGround},
  };
  static constexpr Row kEscapeRows[] = {
      {'[', '[', CsiStart, kCsi},
      {0x00, 0xFF, Replay, kGround},
  };
  static constexpr Row kCsiRows[] = {
      {'0', '9', CsiDigit, kCsi},          {';', ';', CsiSeparator, kCsi},
      {':', ':', Nothing, kCsiIgnore},     {'<', '?', Nothing, kCsiIgnore},
      {0x20, 0x2F, Nothing, kCsiIgnore},   {0x40, 0x7E, CsiDispatch, kGround},
      {0x00, 0xFF, Replay, kGround},
  };
  static constexpr Row kCsiIgnoreRows[] = {
      {0x20, 0x3F, Nothing, kCsiIgnore},
      {0x40, 0x7E, Nothing, kGround},
      {0x00, 0xFF, Replay, kGround},
  };
  static constexpr Row kAvtCommandRows[] = {
      {0x01, 0x01, AvtAttributeCommand, kAvtAttribute},
      {0x02, 0x02, AvtBlink, kGround},
      {0x03, 0x06, AvtMove, kGround},
      {0x07, 0x07, AvtClearLine, kGround},
      {0x08, 0x08, AvtGotoCommand, kAvtRow},
      {0x09, 0x09, AvtInsertOn, kGround},
      {0x0A, 0x0D, AvtAreaBegin, kAvtArea},
      {0x0E, 0x0E, AvtDeleteChar, kGround},
      {0x19, 0x19, Nothing, kAvtPatternLength},
      {0x00, 0xFF, AvtEnd, kGround},
  };
  static constexpr Row kAvtAttributeRows[] = {{0x00, 0xFF, AvtSetAttribute, kGround}};
  static constexpr Row kAvtRowRows[] = {{0x00, 0xFF, AvtSaveArg, kAvtColumn}};
  static constexpr Row kAvtColumnRows[] = {{0x00, 0xFF, AvtGoto, kGround}};
  static constexpr Row kAvtAreaRows[] = {{0x00, 0xFF, AvtAreaArg, kAvtArea}};
  static constexpr Row kAvtRunCharRows[] = {{0x00, 0xFF, AvtSaveArg, kAvtRunCount}};
  static constexpr Row kAvtRunCountRows[] = {{0x00, 0xFF, AvtRunCount, kGround}};
  static constexpr Row kAvtPatternLengthRows[] = {{0x00, 0xFF, AvtPatternLength, kAvtPatternByte}};
  static constexpr Row kAvtPatternByteRows[] = {{0x00, 0xFF, AvtPatternByte, kAvtPatternByte}};
  static constexpr Row kAvtPatternCountRows[] = {{0x00, 0xFF, AvtPatternRepeat, kGround}};

  // Indexed by State.
  static constexpr Span kTables[kStateCount] = {
      {kGroundRows, std::size(kGroundRows)},
      {kEscapeRows, std::size(kEscapeRows)},
      {kCsiRows, std::size(kCsiRows)},
      {kCsiIgnoreRows, std::size(kCsiIgnoreRows)},
      {kAvtCommandRows, std::size(kAvtCommandRows)},
      {kAvtAttributeRows, std::size(kAvtAttributeRows)},
      {kAvtRowRows, std::size(kAvtRowRows)},
      {kAvtColumnRows, std::size(kAvtColumnRows)},
      {kAvtAreaRows, std::size(kAvtAreaRows)},
      {kAvtRunCharRows, std::size(kAvtRunCharRows)},
      {kAvtRunCountRows, std::size(kAvtRunCountRows)},
      {kAvtPatternLengthRows, std::size(kAvtPatternLengthRows)},
      {kAvtPatternByteRows, std::size(kAvtPatternByteRows)},
      {kAvtPatternCountRows, std::size(kAvtPatternCountRows)},
  };
};

// ---- Screen -----------------------------------------------------------------------

Screen::Screen() { Reset(); }

void Screen::Feed(std::string_view bytes) {
  for (char c : bytes) ScreenParser::Step(*this, static_cast<unsigned char>(c));
}

void Screen::SetAvatar(bool on) {
  avatar_ = on;
  if (!on) insert_ = false;
}

void Screen::Reset() {
  for (auto& line : cells_) line.fill(kBlankCell);
  column_ = row_ = 1;
  attr_ = 7;
  saved_column_ = saved_row_ = 1;
  insert_ = false;
  state_ = kGround;
  params_.fill(0);
  nparams_ = 0;
  command_ = 0;
  nargs_ = 0;
  pattern_.clear();
  pattern_length_ = 0;
  repeat_depth_ = 0;
}

void Screen::SetRows(int rows) {
  rows_ = std::clamp(rows, 1, kRows);
  for (int r = rows_; r < kRows; ++r) cells_[r].fill(kBlankCell);
  row_ = std::min(row_, rows_);
  saved_row_ = std::min(saved_row_, rows_);
}

void Screen::SetCell(int column, int row, Cell cell) {
  if (column < 1 || column > kColumns || row < 1 || row > rows_) return;
  cells_[row - 1][column - 1] = cell;
}

void Screen::SetCursor(int column, int row) {
  column_ = std::clamp(column, 1, kColumns);
  row_ = std::clamp(row, 1, rows_);
}

const Cell& Screen::At(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return kBlankCell;
  return cells_[row - 1][column - 1];
}

std::string Screen::Text(int row, int column, int length) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  const int first = std::max(1, column);
  const int last = std::min(kColumns, column + length - 1);
  for (int c = first; c <= last; ++c) out.push_back(static_cast<char>(cells_[row - 1][c - 1].ch));
  return out;
}

std::string Screen::RowText(int row) const { return Text(row, 1, kColumns); }

std::string Screen::Dump() const {
  std::string out;
  for (const auto& line : cells_) {
    int end = kColumns;
    while (end > 0 && (line[end - 1].ch == ' ' || line[end - 1].ch == 0)) --end;
    for (int c = 0; c < end; ++c) AppendCp437AsUtf8(out, line[c].ch);
    out.push_back('\n');
  }
  return out;
}

// ---- images -------------------------------------------------------------------------


namespace {

// Writes an image while keeping track of the cursor and attribute that the
// receiving terminal has, so that moves and colour codes are only sent when
// they change something.
class ImageWriter {
 public:
  ImageWriter(bool avatar, unsigned char attr, Cell blank) : avatar_(avatar), attr_(attr) {
    shown_.fill(blank);
  }

  std::string& out() { return out_; }
  std::array<Cell, Screen::kColumns * Screen::kRows>& shown() { return shown_; }
  void SetShown(int column, int row, Cell c) { shown_[Index(column, row)] = c; }
  static int Index(int column, int row) { return (row - 1) * Screen::kColumns + column - 1; }

  void Attribute(unsigned char a) {
    out_ += avatar_ ? AvatarAttributeCode(attr_, a) : AnsiAttributeCode(attr_, a);
    attr_ = a;
  }

  void MoveTo(int column, int row) {
    if (column == column_ && row == row_) return;
    const int dc = column - column_, dr = row - row_;
    if (column == 1 && dr >= 0 && dr <= 2) {
      if (column_ != 1) out_.push_back('\r');
      out_.append(static_cast<size_t>(dr), '\n');
    } else if (avatar_) {
      if (dr == 0 && dc == 1) out_ += {static_cast<char>(kAvtCmd), '\x06'};
      else out_ += {static_cast<char>(kAvtCmd), '\x08', static_cast<char>(row), static_cast<char>(column)};
    } else if (dr == 0 && dc > 0) {
      out_ += dc == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(dc) + "C";
    } else if (row == 1 && column == 1) {
      out_ += "\x1b[H";
    } else {
      out_.append("\x1b[").append(std::to_string(row));
      if (column != 1) out_.append(";").append(std::to_string(column));
      out_ += 'H';
    }
    column_ = column;
    row_ = row;
  }

  // Puts `count` copies of the cell at the cursor (the receiver wraps at column 80).
  void Put(Cell cell, int count) {
    Attribute(cell.attr);
    if (avatar_) {
      while (count > 0) {
        const int n = std::min(count, 255);
        if (n >= 4 || IsAvatarControl(cell.ch)) {
          out_ += {static_cast<char>(kAvtRun), static_cast<char>(cell.ch), static_cast<char>(n)};
        } else {
          out_.append(static_cast<size_t>(n), static_cast<char>(cell.ch));
        }
        count -= n;
        Advance(n);
      }
      return;
    }
    const char c = IsAnsiControl(cell.ch) ? ' ' : static_cast<char>(cell.ch);
    out_.append(static_cast<size_t>(count), c);
    Advance(count);
  }

  void Literal(std::string_view bytes) { out_ += bytes; }
  void SetCursor(int column, int row) {
    column_ = column;
    row_ = row;
  }

 private:
  static bool IsAnsiControl(unsigned char c) {
    return c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == kEsc;
  }
  static bool IsAvatarControl(unsigned char c) { return IsAnsiControl(c) || c == kAvtCmd || c == kAvtRun; }

  void Advance(int n) {
    const int index = Index(column_, row_) + n;
    column_ = index % Screen::kColumns + 1;
    row_ = index / Screen::kColumns + 1;
  }

  bool avatar_;
  unsigned char attr_;
  int column_ = 1;
  int row_ = 1;
  std::string out_;
  std::array<Cell, Screen::kColumns * Screen::kRows> shown_;
};

}  // namespace

// The image draws every cell that differs from what the opening clear leaves,
// in runs of equal cells, up to but not including the last cell of the
// screen, whose writing would scroll. That cell is put in place without
// writing it: ANSI writes it at column 79 and pushes it right with an insert
// (ESC[@), then writes column 79; AVATAR writes it at row 24 column 80 and
// scrolls that one-column window down a line. Cells holding a byte that the
// terminal would take as a control go out as AVATAR runs of one; ANSI has no
// way to show them and sends a blank (an ANSI-fed screen never holds them).
namespace {

std::string MakeImage(const Screen& s, bool avatar) {
  constexpr int kCells = Screen::kColumns * Screen::kRows;
  const Cell blank = avatar ? Cell{' ', 3} : Cell{' ', 7};
  ImageWriter w(avatar, blank.attr, blank);
  auto cell = [&s](int index) -> const Cell& {
    return s.At(index % Screen::kColumns + 1, index / Screen::kColumns + 1);
  };
  w.Literal(avatar ? "\x0c" : "\x1b[0m\x1b[2J\x1b[H");

  const Cell last = cell(kCells - 1);
  const bool last_drawn = !(last == blank);
  int end = kCells - 1;  // cells [0, end) are drawn in order
  if (last_drawn && avatar) {
    w.MoveTo(Screen::kColumns, Screen::kRows - 1);
    w.Put(last, 1);
    w.Literal(std::string{static_cast<char>(kAvtCmd), '\x0b', '\x01', static_cast<char>(Screen::kRows - 1),
                          static_cast<char>(Screen::kColumns), static_cast<char>(Screen::kRows),
                          static_cast<char>(Screen::kColumns)});
    w.SetShown(Screen::kColumns, Screen::kRows - 1, Cell{' ', last.attr});
  } else if (last_drawn) {
    end = kCells - 2;
  }

  for (int i = 0; i < end;) {
    if (cell(i) == w.shown()[i]) {
      ++i;
      continue;
    }
    int n = 1;
    while (i + n < end && cell(i + n) == cell(i)) ++n;
    w.MoveTo(i % Screen::kColumns + 1, i / Screen::kColumns + 1);
    w.Put(cell(i), n);
    i += n;
  }

  if (last_drawn && !avatar) {
    w.MoveTo(Screen::kColumns - 1, Screen::kRows);
    w.Put(last, 1);
    w.Literal("\x1b[" + std::to_string(Screen::kRows) + ";" + std::to_string(Screen::kColumns - 1) + "H\x1b[@");
    w.SetCursor(Screen::kColumns - 1, Screen::kRows);
    w.Put(cell(kCells - 2), 1);
  }
  w.MoveTo(s.column(), s.row());
  w.Attribute(s.attribute());
  return std::move(w.out());
}

}  // namespace

std::string Screen::AnsiImage() const { return MakeImage(*this, false); }
std::string Screen::AvatarImage() const { return MakeImage(*this, true); }

}  // namespace doorkit
