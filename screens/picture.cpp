// Reading screen sources and writing them as ANSI and AVATAR files in the
// shortest codes the writer finds (see the encoding section).
#include "screens/picture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/text_lines.h"

namespace screens {
namespace {

// ---- parsing -------------------------------------------------------------

// A source's lines end in LF or CR LF.
std::vector<std::string_view> SourceLines(std::string_view text) {
  std::vector<std::string_view> lines;
  doorkit::LineReader reader(text, {.end = doorkit::LineEnd::kLf});
  while (auto line = reader.Next()) lines.push_back(*line);
  return lines;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ') ++end;
    if (end > pos) words.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

int ParseNumber(std::string_view word, int base, int lineno, int lo, int hi) {
  if (base == 10 && word.size() > 1 && word[0] == '-')
    return -ParseNumber(word.substr(1), base, lineno, -hi, -lo);
  if (word.empty() || word.size() > 4) throw SourceError(lineno, "bad number '" + std::string(word) + "'");
  int v = 0;
  for (char c : word) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else throw SourceError(lineno, "bad number '" + std::string(word) + "'");
    v = v * base + d;
  }
  if (v < lo || v > hi) throw SourceError(lineno, "number out of range: " + std::string(word));
  return v;
}

// One text line as CP437 bytes.
std::string TextRow(std::string_view utf8, int lineno) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    int extra;
    if (b < 0x80) { cp = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else throw SourceError(lineno, "invalid UTF-8");
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= utf8.size()) throw SourceError(lineno, "invalid UTF-8");
      auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) throw SourceError(lineno, "invalid UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    i += 1 + extra;
    int c = doorkit::cp437_detail::FromUnicode(cp);
    if (c < 32 || c == '`' || c == 0xFF)
      throw SourceError(lineno, "character not allowed on a screen (U+" + std::to_string(cp) + ")");
    out.push_back(static_cast<char>(c));
  }
  if (out.size() > kColumns) throw SourceError(lineno, "line longer than 80 characters");
  return out;
}

// ---- decorations -----------------------------------------------------------
//
// The house style that every data screen shares: a header bar in rows 1 and
// 2 and drop shadows under boxes, both drawn by the generator so that they
// look alike on every screen.

constexpr unsigned char kFull = 0xDB, kUpper = 0xDF, kLower = 0xDC;

// The colours of a cell's upper and lower half when it is a blank, a full
// block or a half block without blinking; -1 for any other cell.
std::pair<int, int> Halves(const PictureCell& c) {
  if (c.attr & 0x80) return {-1, -1};
  int fg = c.attr & 0x0F, bg = (c.attr >> 4) & 7;
  switch (c.ch) {
    case ' ': return {bg, bg};
    case kFull: return {fg, fg};
    case kUpper: return {fg, bg};
    case kLower: return {bg, fg};
    default: return {-1, -1};
  }
}

// The cell with the given upper and lower colours, or nullopt-like {0,0}
// when the two cannot be shown (dark grey only works as a foreground).
bool SolidCell(int top, int bottom, PictureCell& out) {
  if (top == bottom) {
    out = top < 8 ? PictureCell{' ', static_cast<unsigned char>(top << 4)}
                  : PictureCell{kFull, static_cast<unsigned char>(top)};
    return true;
  }
  if (bottom < 8) {
    out = {kUpper, static_cast<unsigned char>(bottom << 4 | top)};
    return true;
  }
  if (top < 8) {
    out = {kLower, static_cast<unsigned char>(top << 4 | bottom)};
    return true;
  }
  return false;
}

constexpr int kShadow = 8;  // dark grey

// Darkens the upper half, the lower half or all of a cell. A cell of solid
// halves gets a dark grey half; a character shows through in dark grey on
// black.
void Darken(PictureCell& cell, bool upper, bool lower) {
  auto [top, bottom] = Halves(cell);
  if (top >= 0) {
    PictureCell out;
    if (SolidCell(upper ? kShadow : top, lower ? kShadow : bottom, out)) {
      cell = out;
      return;
    }
  }
  cell.attr = kShadow;
}

// The drop shadow of the box at column, row (1-based) of the given size:
// one column to the right and half a row below.
void DropShadow(Grid& grid, int column, int row, int width, int height) {
  auto at = [&](int c, int r) -> PictureCell* {
    if (c < 1 || c > kColumns || r < 1 || r > kRows) return nullptr;
    return &grid[r - 1][c - 1];
  };
  int right = column + width;
  if (PictureCell* c = at(right, row)) Darken(*c, false, true);
  for (int r = row + 1; r < row + height; ++r)
    if (PictureCell* c = at(right, r)) Darken(*c, true, true);
  for (int c = column + 1; c <= right; ++c)
    if (PictureCell* p = at(c, row + height)) Darken(*p, true, false);
}

void PutText(Grid& grid, int column, int row, std::string_view cp437, unsigned char attr) {
  for (size_t i = 0; i < cp437.size() && column - 1 + static_cast<int>(i) < kColumns; ++i)
    grid[row - 1][column - 1 + i] = {static_cast<unsigned char>(cp437[i]), attr};
}

constexpr int kHeaderText = 16;  // where the title starts

// The header bar: rows 1 and 2 from column 1, `width` columns wide, a shaded
// edge, the game's name underlined, the title and a second line, and the
// bar's shadow in the upper half of row 3.
void DrawHeader(Grid& grid, int width, std::string_view title, std::string_view subtitle) {
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= width; ++c) grid[r - 1][c - 1] = {' ', 0x1F};
    PutText(grid, 1, r, "\xDB\xB2\xB1\xB0", 0x13);  // full block to light shade
  }
  PutText(grid, 6, 1, "VEMOFANG", 0x1E);
  PutText(grid, 6, 2, std::string(8, '\xCD'), 0x1B);  // double underline
  PutText(grid, kHeaderText, 1, title, 0x1F);
  PutText(grid, kHeaderText, 2, subtitle, 0x17);
  DropShadow(grid, 1, 1, width, 2);
}

struct Layer {
  std::vector<std::string> text;    // CP437
  std::vector<std::string> colour;  // keys
  int first_line = 0;
};

struct Parser {
  std::map<char, int> palette;
  char default_key = 0;
  std::map<std::string, Layer> sprites;
  bool have_picture = false;
  Picture picture;
  int pending_pauses = 0;

  int AttrOf(char key, int lineno) const {
    auto it = palette.find(key);
    if (it == palette.end()) throw SourceError(lineno, std::string("colour key '") + key + "' not defined");
    return it->second;
  }

  // Reads text lines and colour lines up to "end"; returns the next line index.
  size_t ReadLayer(const std::vector<std::string_view>& lines, size_t i, Layer& layer, int max_rows) {
    layer.first_line = static_cast<int>(i) + 1;
    bool colours = false;
    for (; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      int lineno = static_cast<int>(i) + 1;
      if (line == "colours") {
        if (colours) throw SourceError(lineno, "second 'colours'");
        colours = true;
        continue;
      }
      if (line == "end") {
        if (layer.colour.size() > layer.text.size())
          throw SourceError(lineno, "more colour lines than text lines");
        return i + 1;
      }
      if (!colours) {
        if (static_cast<int>(layer.text.size()) == max_rows) throw SourceError(lineno, "too many rows");
        layer.text.push_back(TextRow(line, lineno));
      } else {
        for (char c : line)
          if (c != ' ') AttrOf(c, lineno);
        if (line.size() > kColumns) throw SourceError(lineno, "colour line longer than 80");
        layer.colour.emplace_back(line);
      }
    }
    throw SourceError(static_cast<int>(lines.size()), "missing 'end'");
  }

  void BuildPicture(const Layer& layer) {
    BuildGrid(layer, picture.grid);
    have_picture = true;
  }

  void BuildGrid(const Layer& layer, Grid& grid) const {
    if (default_key == 0) throw SourceError(layer.first_line - 1, "no 'default' colour before the picture");
    int def = AttrOf(default_key, layer.first_line);
    for (int r = 0; r < kRows; ++r) {
      std::string_view keys, text;
      if (r < static_cast<int>(layer.colour.size())) keys = layer.colour[r];
      if (r < static_cast<int>(layer.text.size())) text = layer.text[r];
      int attr = def;
      for (int c = 0; c < kColumns; ++c) {
        if (c < static_cast<int>(keys.size())) attr = keys[c] == ' ' ? def : AttrOf(keys[c], 0);
        PictureCell& cell = grid[r][c];
        cell.attr = static_cast<unsigned char>(attr);
        cell.ch = c < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[c]) : ' ';
      }
    }
  }

  // The page that frames are drawn on: the picture or the latest page.
  const Grid& PageGrid() const {
    for (auto it = picture.steps.rbegin(); it != picture.steps.rend(); ++it)
      if (it->new_page) return it->grid;
    return picture.grid;
  }

  // The page that decorations go on; they must come before its frames.
  Grid& DecoratedPage(int lineno) {
    if (!have_picture) throw SourceError(lineno, "decoration before the picture");
    if (!picture.steps.empty() && !picture.steps.back().new_page)
      throw SourceError(lineno, "decoration after a frame");
    return picture.steps.empty() ? picture.grid : picture.steps.back().grid;
  }

  void Stamp(Grid& grid, const Layer& sprite, int column, int row) const {
    for (size_t r = 0; r < sprite.text.size(); ++r) {
      int y = row - 1 + static_cast<int>(r);
      if (y < 0 || y >= kRows) continue;
      const std::string& text = sprite.text[r];
      std::string_view keys;
      if (r < sprite.colour.size()) keys = sprite.colour[r];
      for (size_t c = 0; c < text.size() && c < keys.size(); ++c) {
        int x = column - 1 + static_cast<int>(c);
        if (x < 0 || x >= kColumns || keys[c] == ' ') continue;
        grid[y][x] = {static_cast<unsigned char>(text[c]),
                      static_cast<unsigned char>(AttrOf(keys[c], 0))};
      }
    }
  }

  // One command line of the source. `next` is the line reading goes on
  // from: a command that reads a layer moves it past the layer's "end".
  struct Command {
    const std::vector<std::string_view>& lines;
    size_t next;
    std::string_view line;
    std::vector<std::string_view> words;
    int lineno;
    std::string_view usage;

    [[noreturn]] void Usage() const { throw SourceError(lineno, "usage: " + std::string(usage)); }
  };

  void Colour(Command& c) {
    if (c.words.size() != 3 || c.words[1].size() != 1) c.Usage();
    palette[c.words[1][0]] = ParseNumber(c.words[2], 16, c.lineno, 0, 255);
  }

  void Default(Command& c) {
    if (c.words.size() != 2 || c.words[1].size() != 1) c.Usage();
    AttrOf(c.words[1][0], c.lineno);
    default_key = c.words[1][0];
  }

  void PictureLayer(Command& c) {
    if (have_picture) throw SourceError(c.lineno, "second picture");
    Layer layer;
    c.next = ReadLayer(c.lines, c.next, layer, kRows);
    BuildPicture(layer);
  }

  void Page(Command& c) {
    if (!have_picture) throw SourceError(c.lineno, "page before the picture");
    Layer layer;
    c.next = ReadLayer(c.lines, c.next, layer, kRows);
    Step step{pending_pauses, {}, true};
    pending_pauses = 0;
    BuildGrid(layer, step.grid);
    picture.steps.push_back(std::move(step));
  }

  void Sprite(Command& c) {
    if (c.words.size() != 2) c.Usage();
    Layer layer;
    c.next = ReadLayer(c.lines, c.next, layer, kRows);
    sprites[std::string(c.words[1])] = std::move(layer);
  }

  void Pause(Command& c) {
    if (c.words.size() != 2) c.Usage();
    pending_pauses += ParseNumber(c.words[1], 10, c.lineno, 0, 10);
  }

  void Frame(Command& c) {
    if (!have_picture) throw SourceError(c.lineno, "frame before the picture");
    if ((c.words.size() - 1) % 3 != 0) c.Usage();
    Step step{pending_pauses, PageGrid()};
    pending_pauses = 0;
    for (size_t w = 1; w < c.words.size(); w += 3) {
      auto it = sprites.find(std::string(c.words[w]));
      if (it == sprites.end()) throw SourceError(c.lineno, "unknown sprite " + std::string(c.words[w]));
      Stamp(step.grid, it->second, ParseNumber(c.words[w + 1], 10, c.lineno, -80, 160),
            ParseNumber(c.words[w + 2], 10, c.lineno, -25, 50));
    }
    picture.steps.push_back(std::move(step));
    if (picture.steps.size() > 60) throw SourceError(c.lineno, "too many frames");
  }

  void Header(Command& c) {
    if (c.words.size() < 3) c.Usage();
    Grid& grid = DecoratedPage(c.lineno);
    int width = ParseNumber(c.words[1], 10, c.lineno, kHeaderText + 8, kColumns - 1);
    std::string_view rest = c.line.substr(c.words[2].data() - c.line.data());
    std::string_view second;
    if (size_t bar = rest.find('|'); bar != std::string_view::npos) {
      second = rest.substr(bar + 1);
      rest = rest.substr(0, bar);
    }
    auto trim = [](std::string_view t) {
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
      return t;
    };
    std::string title = TextRow(trim(rest), c.lineno), sub = TextRow(trim(second), c.lineno);
    if (kHeaderText + std::max(title.size(), sub.size()) > static_cast<size_t>(width))
      throw SourceError(c.lineno, "header text wider than the header");
    DrawHeader(grid, width, title, sub);
  }

  void Shadow(Command& c) {
    if (c.words.size() != 5) c.Usage();
    Grid& grid = DecoratedPage(c.lineno);
    int column = ParseNumber(c.words[1], 10, c.lineno, 1, kColumns);
    int row = ParseNumber(c.words[2], 10, c.lineno, 1, kRows);
    int width = ParseNumber(c.words[3], 10, c.lineno, 1, kColumns);
    int height = ParseNumber(c.words[4], 10, c.lineno, 1, kRows);
    DropShadow(grid, column, row, width, height);
  }

  void Run(std::string_view source);
};

// The commands of a screen source, with the words each takes.
struct SourceCommand {
  std::string_view name;
  std::string_view usage;  // for the error when the words do not fit
  void (Parser::*run)(Parser::Command&);
};
constexpr SourceCommand kSourceCommands[] = {
    {"colour", "colour KEY HEX", &Parser::Colour},
    {"default", "default KEY", &Parser::Default},
    {"picture", "picture", &Parser::PictureLayer},  // the layer follows, up to "end"
    {"page", "page", &Parser::Page},                // a new page, its layer follows
    {"sprite", "sprite NAME", &Parser::Sprite},     // its layer follows
    {"pause", "pause SECONDS", &Parser::Pause},
    {"frame", "frame SPRITE COLUMN ROW ...", &Parser::Frame},
    {"header", "header WIDTH TITLE [| LINE]", &Parser::Header},       // the header bar, one or two lines
    {"shadow", "shadow COLUMN ROW WIDTH HEIGHT", &Parser::Shadow},  // a box's drop shadow
};

void Parser::Run(std::string_view source) {
  auto lines = SourceLines(source);
  size_t i = 0;
  while (i < lines.size()) {
    std::string_view line = lines[i];
    int lineno = static_cast<int>(i) + 1;
    auto words = Words(line);
    ++i;
    if (words.empty() || words[0][0] == '#') continue;
    const SourceCommand* command = nullptr;
    for (const SourceCommand& c : kSourceCommands)
      if (c.name == words[0]) command = &c;
    if (command == nullptr) throw SourceError(lineno, "unknown command '" + std::string(words[0]) + "'");
    Command c{lines, i, line, std::move(words), lineno, command->usage};
    (this->*command->run)(c);
    i = c.next;
  }
  if (!have_picture) throw SourceError(static_cast<int>(lines.size()), "no picture");
  if (pending_pauses > 0) picture.steps.push_back({pending_pauses, picture.steps.empty() ? picture.grid : picture.steps.back().grid});
}

// Grids of a picture in the order they are shown.
std::vector<Grid*> AllGrids(Picture& p) {
  std::vector<Grid*> grids{&p.grid};
  for (auto& s : p.steps) grids.push_back(&s.grid);
  return grids;
}

// ---- encoding ------------------------------------------------------------
//
// What the caller sees of a cell is its character and, for a blank, only its
// background (and blink bit): a blank's foreground never shows. A blank, a
// full block and the two half blocks show only two colours, the upper and
// the lower half, so each can stand for the others (a solid cell in colour
// 0-7 is a blank on that background or a full block in that foreground; an
// upper half block is a lower one with the colours swapped). The encoders
// use that freedom and write each cell in the form that needs the smallest
// colour change, so the files give the same visible cells, not the same
// bytes.
//
// A page is encoded row by row from the terminal state the writer tracks.
// For every row the writer tries a few plans (the row as it stands; the row
// first erased to one of its blank backgrounds) and keeps the shortest. In a
// plan the cells that do not show yet are written left to right; between
// them the cursor moves or writes the cells over, whichever is shorter; a
// trailing run of blanks is erased to the end of the line in its colour. The
// ANSI file erases only in black: ANSI viewers (and some terminals) erase in
// black whatever the colour, so a coloured cell is always written (but for
// row 25 column 80).
//
// After a character in column 80 the cursor stands at column 1 of the next
// row on BBS terminals and still in column 80 on others; the writer then
// only prints on or moves to an absolute place, which both agree on. Row 25
// column 80 is never written (that scrolls).

constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr int kUnknown = -1;

using Row = std::array<PictureCell, kColumns>;
using BlankRow = std::array<bool, kColumns>;  // cells that stay true blanks


bool Shows(const PictureCell& have, const PictureCell& want) {
  auto h = Halves(have), w = Halves(want);
  if (w.first >= 0) return h == w;
  if (have.ch != want.ch) return false;
  if (want.ch == ' ') return (have.attr & 0xF0) == (want.attr & 0xF0);
  return have.attr == want.attr;
}

// The shortest SGR parameters that turn `from` (kUnknown: anything) into
// `to`; bright and blink are only switched off by a reset.
std::string SgrParameters(int from, int to) {
  int fg = to & 15, bg = (to >> 4) & 7;
  bool bright = fg & 8, blink = to & 0x80;
  auto join = [](std::string& s, std::string_view p) {
    if (!s.empty()) s += ';';
    s += p;
  };
  std::string reset = "0";
  if (bright) join(reset, "1");
  if (blink) join(reset, "5");
  if ((fg & 7) != 7) join(reset, std::string{'3', kAnsiDigit[fg & 7]});
  if (bg != 0) join(reset, std::string{'4', kAnsiDigit[bg]});
  if (from == kUnknown || ((from & 8) && !bright) || ((from & 0x80) && !blink)) return reset;
  std::string step;
  if (bright && !(from & 8)) join(step, "1");
  if (blink && !(from & 0x80)) join(step, "5");
  if ((fg & 7) != (from & 7)) join(step, std::string{'3', kAnsiDigit[fg & 7]});
  if (bg != ((from >> 4) & 7)) join(step, std::string{'4', kAnsiDigit[bg]});
  return step.size() <= reset.size() ? step : reset;
}

std::string Number(int n) { return n == 1 ? "" : std::to_string(n); }

class Writer {
 public:
  explicit Writer(bool avatar) : avatar_(avatar) {}

  std::string& out() { return out_; }
  bool avatar() const { return avatar_; }
  /// Erasing fills in the current background (AVATAR), or black only (ANSI).
  // ANSI viewers and AVATAR terminals alike erase in black (or in a colour
  // of their own): an erase makes black blanks only.
  bool ErasesIn(int attr) const { return avatar_ ? (attr & 0x70) == 0 : (attr & 0xF0) == 0; }
  int column() const { return column_; }
  int row() const { return row_; }
  bool wrapped() const { return wrapped_; }

  // A writer in the same state with nothing written, for trying a plan.
  Writer Trial() const {
    Writer w = *this;
    w.out_.clear();
    return w;
  }
  void Take(Writer&& trial) {
    out_ += trial.out_;
    trial.out_ = std::move(out_);
    *this = std::move(trial);
  }

  // Clears the screen in black; the cursor's place is then not relied on
  // (not all terminals home it).
  void Page() {
    if (avatar_) {
      out_ += '\x0c';
      attr_ = 0x03;
    } else {
      attr_ = kUnknown;
      Attr(0x07);
      out_ += "\x1b[2J";
    }
    column_ = row_ = kUnknown;
    wrapped_ = false;
  }

  void Attr(int a) {
    if (a == attr_) return;
    if (avatar_) {
      out_ += '\x16';
      out_ += '\x01';
      out_ += static_cast<char>(a & 0x7F);
      if (a & 0x80) out_ += "\x16\x02";
    } else {
      out_ += "\x1b[" + SgrParameters(attr_, a) + "m";
    }
    attr_ = a;
  }

  // The attribute for writing `want`: a blank keeps the foreground that
  // costs least.
  void AttrFor(const PictureCell& want) {
    if (want.ch != ' ') return Attr(want.attr);
    int keep = want.attr & 0xF0;
    if (attr_ != kUnknown && (attr_ & 0xF0) == keep) return;
    int best = keep | (attr_ == kUnknown ? 7 : attr_ & 0x0F);
    size_t best_cost = AttrCost(best);
    for (int fg = 0; fg < 16; ++fg) {
      size_t cost = AttrCost(keep | fg);
      if (cost < best_cost) best = keep | fg, best_cost = cost;
    }
    Attr(best);
  }

  void MoveTo(int column, int row) {
    if (column == column_ && row == row_) return;
    std::string best = Absolute(column, row);
    if (column_ != kUnknown && !wrapped_) {
      auto consider = [&](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
      };
      if (row == row_) consider(Horizontal(column_, column));
      if (row > row_) {
        std::string lines;
        for (int k = row_; k < row; ++k) lines += "\r\n";
        consider(lines + Horizontal(1, column));
        consider(Vertical(row - row_) + Horizontal(column_, column));
      }
      if (row < row_) consider(Vertical(row - row_) + Horizontal(column_, column));
      consider("\r" + Vertical(row - row_) + Horizontal(1, column));
    }
    out_ += best;
    column_ = column;
    row_ = row;
    wrapped_ = false;
  }

  void Put(const PictureCell& cell, bool keep_blank = false) {
    PictureCell c = keep_blank ? cell : Cheapest(cell);
    AttrFor(c);
    out_ += static_cast<char>(c.ch);
    Advance(1);
  }

  // n copies of `cell` (AVATAR ^Y).
  void Run(const PictureCell& cell, int n, bool keep_blank = false) {
    PictureCell c = keep_blank ? cell : Cheapest(cell);
    AttrFor(c);
    out_ += '\x19';
    out_ += static_cast<char>(c.ch);
    out_ += static_cast<char>(n);
    Advance(n);
  }

  // Cells [from, to) (1-based columns) of `want` in a row, each in the form
  // that makes the colour changes of the whole stretch shortest (a shortest
  // path over the attributes each cell can be written in).
  void PutStretch(const Row& want, const BlankRow& keep, int from, int to) {
    struct Choice {
      PictureCell cell;
      size_t cost;
      int back;
    };
    std::vector<std::vector<Choice>> steps;
    for (int c = from; c < to; ++c) {
      std::vector<Choice> here;
      for (const PictureCell& form : Forms(want[c - 1], keep[c - 1])) {
        Choice best{form, SIZE_MAX, -1};
        if (steps.empty()) {
          best.cost = AttrCost(form.attr);
        } else {
          const auto& prev = steps.back();
          for (size_t i = 0; i < prev.size(); ++i) {
            size_t cost = prev[i].cost + TransitionCost(prev[i].cell.attr, form.attr);
            if (cost < best.cost) best.cost = cost, best.back = static_cast<int>(i);
          }
        }
        here.push_back(best);
      }
      steps.push_back(std::move(here));
    }
    std::vector<PictureCell> cells(steps.size());
    size_t at = 0;
    for (size_t i = 1; i < steps.back().size(); ++i)
      if (steps.back()[i].cost < steps.back()[at].cost) at = i;
    for (size_t k = steps.size(); k-- > 0;) {
      cells[k] = steps[k][at].cell;
      at = static_cast<size_t>(std::max(0, steps[k][at].back));
    }
    for (const PictureCell& cell : cells) {
      Attr(cell.attr);
      out_ += static_cast<char>(cell.ch);
      Advance(1);
    }
  }

  // Every cell that shows as `want`, the free colour of a blank or full
  // block taking each value (a field's blank stays a blank).
  static std::vector<PictureCell> Forms(const PictureCell& want, bool keep_blank) {
    std::vector<PictureCell> forms;
    auto add = [&](unsigned char ch, int a) { forms.push_back({ch, static_cast<unsigned char>(a)}); };
    auto [top, bottom] = Halves(want);
    if (want.ch == ' ' && (keep_blank || top < 0)) {
      for (int fg = 0; fg < 16; ++fg) add(' ', (want.attr & 0xF0) | fg);
    } else if (top < 0) {
      add(want.ch, want.attr);
    } else if (top == bottom) {
      if (top < 8)
        for (int fg = 0; fg < 16; ++fg) add(' ', top << 4 | fg);
      for (int bg = 0; bg < 8; ++bg) add(kFull, bg << 4 | top);
    } else {
      if (bottom < 8) add(kUpper, bottom << 4 | top);
      if (top < 8) add(kLower, top << 4 | bottom);
    }
    return forms;
  }

  static size_t TransitionCost(int from, int to) {
    static const auto table = [] {
      std::vector<uint8_t> t(256 * 256);
      for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
          t[a * 256 + b] = static_cast<uint8_t>(a == b ? 0 : SgrParameters(a, b).size() + 3);
      return t;
    }();
    return table[static_cast<size_t>(from * 256 + to)] + 1;
  }

  // Of the cells that show as `want`, the one the current colour writes
  // most cheaply (a blank keeps any foreground, a full block any background).
  PictureCell Cheapest(const PictureCell& want) const {
    auto [top, bottom] = Halves(want);
    if (top < 0) return want;
    int fg = attr_ == kUnknown || (attr_ & 0x80) ? 7 : attr_ & 0x0F;
    int bg = attr_ == kUnknown || (attr_ & 0x80) ? 0 : (attr_ >> 4) & 7;
    std::vector<PictureCell> forms;
    auto add = [&](unsigned char ch, int f, int b) {
      forms.push_back({ch, static_cast<unsigned char>(b << 4 | f)});
    };
    if (top == bottom) {
      if (top < 8) add(' ', fg, top);
      add(kFull, top, bg);
    } else {
      if (bottom < 8) add(kUpper, top, bottom);
      if (top < 8) add(kLower, bottom, top);
    }
    PictureCell best = forms.front();
    for (const auto& f : forms)
      if (AttrCost(f.attr) < AttrCost(best.attr)) best = f;
    return best;
  }

  void ClearToEnd(const PictureCell& blank) {
    // Right after column 80 a terminal that holds the wrap still stands
    // there, and would erase it: the erase goes from a place both agree on.
    if (wrapped_) {
      out_ += Absolute(column_, row_);
      wrapped_ = false;
    }
    AttrFor(blank);
    out_ += avatar_ ? "\x16\x07" : "\x1b[K";
  }

  int attr() const { return attr_; }

 private:
  size_t AttrCost(int a) const {
    if (a == attr_) return 0;
    if (avatar_) return (a & 0x80) ? 5 : 3;
    return SgrParameters(attr_, a).size() + 3;
  }

  std::string Absolute(int column, int row) const {
    if (avatar_) return {'\x16', '\x08', static_cast<char>(row), static_cast<char>(column)};
    if (column == 1 && row == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  std::string Horizontal(int from, int to) const {
    if (from == to) return "";
    if (avatar_) return Repeat(to > from ? "\x16\x06" : "\x16\x05", std::abs(to - from));
    return "\x1b[" + Number(std::abs(to - from)) + (to > from ? "C" : "D");
  }
  std::string Vertical(int rows) const {
    if (rows == 0) return "";
    if (avatar_) return Repeat(rows > 0 ? "\x16\x04" : "\x16\x03", std::abs(rows));
    return "\x1b[" + Number(std::abs(rows)) + (rows > 0 ? "B" : "A");
  }
  static std::string Repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  }
  void Advance(int n) {
    column_ += n;
    while (column_ > kColumns) {
      column_ -= kColumns;
      ++row_;
      wrapped_ = true;
    }
    if (column_ != 1) wrapped_ = false;
  }

  bool avatar_;
  int attr_ = kUnknown;
  int column_ = kUnknown;
  int row_ = kUnknown;
  bool wrapped_ = false;
  std::string out_;
};

// Writes cells [from, to) of `want`, 1-based columns, that do not show on
// `have` yet; the cursor moves or writes over, whichever is shorter.
void WriteCells(Writer& w, const Row& have, const Row& want, const BlankRow& keep, int row, int from,
                int to) {
  int c = from;
  while (true) {
    while (c < to && Shows(have[c - 1], want[c - 1])) ++c;
    if (c >= to) return;
    bool on_row = w.row() == row && w.column() != kUnknown && w.column() <= c;
    if (on_row && w.column() < c) {
      Writer over = w.Trial(), move = w.Trial();
      for (int k = w.column(); k < c; ++k) over.Put(want[k - 1], keep[k - 1]);
      move.MoveTo(c, row);
      w.Take(over.out().size() < move.out().size() ? std::move(over) : std::move(move));
    } else {
      w.MoveTo(c, row);
    }
    // Writes on while the cells need it; an AVATAR run takes equal cells,
    // ANSI chooses the forms of the whole stretch at once.
    if (!w.avatar()) {
      int e = c;
      while (e < to && !Shows(have[e - 1], want[e - 1])) ++e;
      w.PutStretch(want, keep, c, e);
      c = e;
      continue;
    }
    while (c < to && !Shows(have[c - 1], want[c - 1])) {
      int n = 1;
      if (w.avatar())
        while (c + n < to && n < 255 && Shows(want[c - 1], want[c + n - 1]) &&
               Shows(want[c + n - 1], want[c - 1]) && keep[c + n - 1] == keep[c - 1])
          ++n;
      if (n >= 4) {
        w.Run(want[c - 1], n, keep[c - 1]);
      } else {
        n = 1;
        w.Put(want[c - 1], keep[c - 1]);
      }
      c += n;
    }
  }
}

// One row without erasing first: cells, then the trailing blanks either
// written or erased to the end of the line, whichever is shorter.
void WriteRowPlain(Writer& w, const Row& have, const Row& want, const BlankRow& keep, int row) {
  int limit = row == kRows ? kColumns - 1 : kColumns;
  const PictureCell& last = want[kColumns - 1];
  int tail = kColumns + 1;  // first column of the trailing run of blanks
  if (last.ch == ' ') {
    tail = kColumns;
    while (tail > 1 && want[tail - 2].ch == ' ' && Shows(want[tail - 2], last)) --tail;
  }
  int first_wrong = tail;
  while (first_wrong <= kColumns && Shows(have[first_wrong - 1], want[first_wrong - 1])) ++first_wrong;
  bool must_erase = row == kRows && !Shows(have[kColumns - 1], last);
  // The one cell that cannot be written is erased in its colour even in
  // ANSI (where viewers may show it black).
  if (must_erase && !w.ErasesIn(last.attr)) first_wrong = kColumns;
  if (first_wrong > kColumns || (!must_erase && !w.ErasesIn(last.attr))) {
    WriteCells(w, have, want, keep, row, 1, limit + 1);
    return;
  }
  Writer erase = w.Trial();
  WriteCells(erase, have, want, keep, row, 1, first_wrong);
  erase.MoveTo(first_wrong, row);
  erase.ClearToEnd(last);
  if (must_erase) {
    w.Take(std::move(erase));
    return;
  }
  Writer cells = w.Trial();
  WriteCells(cells, have, want, keep, row, 1, limit + 1);
  w.Take(cells.out().size() <= erase.out().size() ? std::move(cells) : std::move(erase));
}

void WriteRow(Writer& w, Row& have, const Row& want, const BlankRow& keep, int row) {
  Writer best = w.Trial();
  WriteRowPlain(best, have, want, keep, row);
  std::set<int> backgrounds;
  for (const auto& cell : want)
    if (cell.ch == ' ' && w.ErasesIn(cell.attr)) backgrounds.insert(cell.attr & 0xF0);
  for (int bg : backgrounds) {
    Writer trial = w.Trial();
    trial.MoveTo(1, row);
    PictureCell blank{' ', static_cast<unsigned char>(bg | 7)};
    trial.ClearToEnd(blank);
    Row erased;
    erased.fill({' ', static_cast<unsigned char>(trial.attr())});
    WriteRowPlain(trial, erased, want, keep, row);
    if (trial.out().size() < best.out().size()) best = std::move(trial);
  }
  w.Take(std::move(best));
  have = want;
}

void WritePage(Writer& w, const Grid& grid, const Mask& keep) {
  w.Page();
  Row black;
  black.fill({' ', 0x07});
  for (int r = 0; r < kRows; ++r) {
    Row have = black;
    WriteRow(w, have, grid[r], keep[r], r + 1);
  }
}

std::string Encode(const Picture& p, bool avatar) {
  Writer w(avatar);
  // A picture that the next frame covers with no pause between, on the
  // same page, is never seen: only the frame is drawn.
  auto covered = [&](size_t next) {
    return next < p.steps.size() && p.steps[next].pauses == 0 && !p.steps[next].new_page;
  };
  size_t first = 0;
  while (covered(first)) ++first;
  const Grid& page = first == 0 ? p.grid : p.steps[first - 1].grid;
  WritePage(w, page, p.blank);
  Grid shown = page;
  for (size_t i = first; i < p.steps.size(); ++i) {
    const Step& s = p.steps[i];
    w.out().append(static_cast<size_t>(s.pauses), '\x17');
    if (!s.new_page && covered(i + 1)) continue;
    if (s.new_page) {
      w.out() += '\x01';
      WritePage(w, s.grid, p.blank);
    } else {
      for (int r = 0; r < kRows; ++r) WriteRow(w, shown[r], s.grid[r], p.blank[r], r + 1);
    }
    shown = s.grid;
  }
  w.Attr(p.end_attribute);
  w.MoveTo(p.end_column, p.end_row);
  return w.out();
}

// The yardstick: each page cleared black, every cell that does not show yet
// written in order, the cursor moved over the rest whenever that is shorter,
// trailing blanks erased, attributes changed by the shortest code.
void GreedyPage(Writer& w, const Grid& grid, const Mask& keep) {
  w.Page();
  Row black;
  black.fill({' ', 0x07});
  for (int r = 0; r < kRows; ++r) WriteRowPlain(w, black, grid[r], keep[r], r + 1);
}

}  // namespace

bool ShowsAs(const PictureCell& have, const PictureCell& want) { return Shows(have, want); }

size_t GreedyLength(const Picture& picture, bool avatar) {
  Writer w(avatar);
  GreedyPage(w, picture.grid, picture.blank);
  for (const Step& s : picture.steps)
    if (s.new_page) {
      w.out() += '\x01';
      GreedyPage(w, s.grid, picture.blank);
    }
  w.Attr(picture.end_attribute);
  w.MoveTo(picture.end_column, picture.end_row);
  return w.out().size();
}


Picture ParseSource(std::string_view utf8) {
  Parser parser;
  parser.Run(utf8);
  return std::move(parser.picture);
}

std::vector<std::string> ApplyFields(Picture& picture, const ScreenFields& screen) {
  std::vector<std::string> complaints;
  picture.end_attribute = screen.end_attribute;
  picture.end_column = screen.end_column;
  picture.end_row = screen.end_row;
  for (Grid* grid : AllGrids(picture)) {
    for (const Field& f : screen.fields) {
      for (int r = f.row; r < f.row + f.height; ++r)
        for (int c = f.column; c < f.column + f.width; ++c) {
          if (r < 1 || r > kRows || c < 1 || c > kColumns) continue;
          PictureCell& cell = (*grid)[r - 1][c - 1];
          if (cell.ch != ' ' && grid == &picture.grid)
            complaints.push_back("field " + std::string(f.name) + ": text at column " +
                                 std::to_string(c) + ", row " + std::to_string(r));
          cell.ch = ' ';
          cell.attr = static_cast<unsigned char>((f.background & 7) << 4 | (cell.attr & 0x0F));
          picture.blank[r - 1][c - 1] = true;
        }
    }
  }
  return complaints;
}

std::vector<std::string> CheckTownMarks(const Grid& grid, int map) {
  std::vector<std::string> complaints;
  for (int t = FirstTownOfMap(map); t >= 1 && t <= LastTownOfMap(map); ++t) {
    const TownMark& m = kTownMarks[t - 1];
    const PictureCell& cell = grid[m.row - 1][m.column - 1];
    std::string where = "town " + std::to_string(t) + " at " + std::to_string(m.column) + "," +
                        std::to_string(m.row);
    if (cell.ch == ' ' || ((cell.attr >> 4) & 7) != 7) {
      complaints.push_back(where + ": no town symbol on light grey");
      continue;
    }
    // The number stands right beside the symbol, one blank apart at most.
    std::string number = std::to_string(t);
    std::string row;
    for (const auto& c : grid[m.row - 1]) row.push_back(static_cast<char>(c.ch));
    int col = m.column - 1;
    int n = static_cast<int>(number.size());
    bool found = false;
    for (int gap = 1; gap <= 2 && !found; ++gap) {
      int right = col + gap;
      int left = col - gap - n + 1;
      auto is_number_at = [&](int at) {
        if (at < 0 || at + n > kColumns || row.compare(at, n, number) != 0) return false;
        bool digit_before = at > 0 && row[at - 1] >= '0' && row[at - 1] <= '9';
        bool digit_after = at + n < kColumns && row[at + n] >= '0' && row[at + n] <= '9';
        return !digit_before && !digit_after;
      };
      found = is_number_at(right) || is_number_at(left);
    }
    if (!found) complaints.push_back(where + ": number not beside the symbol");
  }
  return complaints;
}

std::string EncodeAnsi(const Picture& picture) { return Encode(picture, false); }
std::string EncodeAvatar(const Picture& picture) { return Encode(picture, true); }

Picture BuildScreen(std::string_view name, std::string_view utf8) {
  const ScreenFields* screen = FindScreen(name);
  if (screen == nullptr) throw std::runtime_error("no screen named " + std::string(name));
  Picture p = ParseSource(utf8);
  auto complaints = ApplyFields(p, *screen);
  if (name.substr(0, 5) == "karte" && name.size() == 6) {
    auto more = CheckTownMarks(p.grid, name[5] - '0');
    complaints.insert(complaints.end(), more.begin(), more.end());
  }
  for (Grid* g : AllGrids(p))
    if ((*g)[kRows - 1][kColumns - 1].ch != ' ')
      complaints.push_back("row 25 column 80 must stay blank");
  if (!complaints.empty()) {
    std::string all;
    for (const auto& c : complaints) all += std::string(name) + ": " + c + "\n";
    throw std::runtime_error(all);
  }
  return p;
}

}  // namespace screens
