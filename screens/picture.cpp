// Reading screen sources and writing them as ANSI and AVATAR files.
//
// Both encoders write every cell of the picture, so the two files give the
// same cells on any terminal whatever colour it clears the screen with. Row
// 25 column 80 is never written (that scrolls): the last row's trailing
// blanks are erased to the end of the line instead, and the AVATAR file
// erases every row's trailing blanks that way. Animation frames are sent as
// the cells that changed, each frame after its one-second pauses.
#include "screens/picture.h"

#include <algorithm>
#include <map>

#include "doorkit/cp437.h"

namespace screens {
namespace {

// ---- parsing -------------------------------------------------------------

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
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

  void Run(std::string_view source) {
    auto lines = SplitLines(source);
    size_t i = 0;
    while (i < lines.size()) {
      std::string_view line = lines[i];
      int lineno = static_cast<int>(i) + 1;
      auto words = Words(line);
      ++i;
      if (words.empty() || words[0][0] == '#') continue;
      std::string_view cmd = words[0];
      if (cmd == "colour") {
        if (words.size() != 3 || words[1].size() != 1) throw SourceError(lineno, "usage: colour KEY HEX");
        palette[words[1][0]] = ParseNumber(words[2], 16, lineno, 0, 255);
      } else if (cmd == "default") {
        if (words.size() != 2 || words[1].size() != 1) throw SourceError(lineno, "usage: default KEY");
        AttrOf(words[1][0], lineno);
        default_key = words[1][0];
      } else if (cmd == "picture") {
        if (have_picture) throw SourceError(lineno, "second picture");
        Layer layer;
        i = ReadLayer(lines, i, layer, kRows);
        BuildPicture(layer);
      } else if (cmd == "page") {
        if (!have_picture) throw SourceError(lineno, "page before the picture");
        Layer layer;
        i = ReadLayer(lines, i, layer, kRows);
        Step step{pending_pauses, {}, true};
        pending_pauses = 0;
        BuildGrid(layer, step.grid);
        picture.steps.push_back(std::move(step));
      } else if (cmd == "sprite") {
        if (words.size() != 2) throw SourceError(lineno, "usage: sprite NAME");
        Layer layer;
        i = ReadLayer(lines, i, layer, kRows);
        sprites[std::string(words[1])] = std::move(layer);
      } else if (cmd == "pause") {
        if (words.size() != 2) throw SourceError(lineno, "usage: pause SECONDS");
        pending_pauses += ParseNumber(words[1], 10, lineno, 0, 10);
      } else if (cmd == "frame") {
        if (!have_picture) throw SourceError(lineno, "frame before the picture");
        if ((words.size() - 1) % 3 != 0) throw SourceError(lineno, "usage: frame SPRITE COLUMN ROW ...");
        Step step{pending_pauses, PageGrid()};
        pending_pauses = 0;
        for (size_t w = 1; w < words.size(); w += 3) {
          auto it = sprites.find(std::string(words[w]));
          if (it == sprites.end()) throw SourceError(lineno, "unknown sprite " + std::string(words[w]));
          Stamp(step.grid, it->second, ParseNumber(words[w + 1], 10, lineno, -80, 160),
                ParseNumber(words[w + 2], 10, lineno, -25, 50));
        }
        picture.steps.push_back(std::move(step));
        if (picture.steps.size() > 60) throw SourceError(lineno, "too many frames");
      } else {
        throw SourceError(lineno, "unknown command '" + std::string(cmd) + "'");
      }
    }
    if (!have_picture) throw SourceError(static_cast<int>(lines.size()), "no picture");
    if (pending_pauses > 0) picture.steps.push_back({pending_pauses, picture.steps.empty() ? picture.grid : picture.steps.back().grid});
  }
};

// Grids of a picture in the order they are shown.
std::vector<Grid*> AllGrids(Picture& p) {
  std::vector<Grid*> grids{&p.grid};
  for (auto& s : p.steps) grids.push_back(&s.grid);
  return grids;
}

// ---- encoding ------------------------------------------------------------

constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

std::string Sgr(int from, int to) {
  int fg = to & 15, bg = (to >> 4) & 7;
  bool bright = fg & 8, blink = to & 0x80;
  bool from_bright = from & 8, from_blink = from & 0x80;
  std::string parts;
  auto add = [&](std::string_view s) {
    if (!parts.empty()) parts += ';';
    parts += s;
  };
  if ((from_bright && !bright) || (from_blink && !blink)) {
    add("0");
    if (bright) add("1");
    if (blink) add("5");
    if ((fg & 7) != 7) add(std::string{'3', kAnsiDigit[fg & 7]});
    if (bg != 0) add(std::string{'4', kAnsiDigit[bg]});
  } else {
    if (bright && !from_bright) add("1");
    if (blink && !from_blink) add("5");
    if ((fg & 7) != (from & 7)) add(std::string{'3', kAnsiDigit[fg & 7]});
    if (bg != ((from >> 4) & 7)) add(std::string{'4', kAnsiDigit[bg]});
  }
  if (parts.empty()) return "";
  return "\x1b[" + parts + "m";
}

// The first column (0-based) of the row's trailing run of equal blanks that
// is worth clearing to the end of the line, or kColumns.
int TrailingClear(const std::array<PictureCell, kColumns>& row, bool last_row) {
  const PictureCell& last = row[kColumns - 1];
  if (last.ch != ' ') return kColumns;
  int k = kColumns - 1;
  while (k > 0 && row[k - 1] == last) --k;
  if (last_row || kColumns - k >= 4) return k;
  return kColumns;
}

class Writer {
 public:
  explicit Writer(bool avatar) : avatar_(avatar) {}

  // Clears the screen; the colour is then the clear's.
  void Page() {
    out_ += avatar_ ? "\x0c" : "\x1b[0m\x1b[2J\x1b[1;1H";
    attr_ = avatar_ ? 0x03 : 0x07;
  }

  std::string& out() { return out_; }

  void Attr(int a) {
    if (a == attr_) return;
    if (avatar_) {
      out_ += '\x16';
      out_ += '\x01';
      out_ += static_cast<char>(a & 0x7F);
      if (a & 0x80) out_ += "\x16\x02";
    } else {
      out_ += Sgr(attr_, a);
    }
    attr_ = a;
  }

  void MoveTo(int column, int row) {
    if (avatar_) {
      out_ += '\x16';
      out_ += '\x08';
      out_ += static_cast<char>(row);
      out_ += static_cast<char>(column);
    } else {
      out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    }
  }

  void ClearToEnd() { out_ += avatar_ ? "\x16\x07" : "\x1b[K"; }

  // Cells [from, to) of one row, the cursor standing at `from`.
  void Cells(const std::array<PictureCell, kColumns>& row, int from, int to) {
    int c = from;
    while (c < to) {
      int n = 1;
      while (c + n < to && row[c + n] == row[c]) ++n;
      Attr(row[c].attr);
      if (avatar_ && n >= 4) {
        out_ += '\x19';
        out_ += static_cast<char>(row[c].ch);
        out_ += static_cast<char>(n);
      } else {
        out_.append(n, static_cast<char>(row[c].ch));
      }
      c += n;
    }
  }

 private:
  bool avatar_;
  int attr_ = 0x07;
  std::string out_;
};

// Clears the screen and draws every cell of `grid`.
void DrawPage(Writer& w, const Grid& grid, bool avatar) {
  w.Page();
  for (int r = 0; r < kRows; ++r) {
    const auto& row = grid[r];
    bool last = r == kRows - 1;
    // ANSI viewers differ on erasing in colour: ANSI clears only the last
    // row's unwritable cell.
    int clear = avatar || last ? TrailingClear(row, last) : kColumns;
    if (!avatar && last) clear = std::max(clear, kColumns - 1);
    if (!avatar && r > 0) w.MoveTo(1, r + 1);
    w.Cells(row, 0, clear);
    if (clear < kColumns) {
      w.Attr(row[clear].attr);
      w.ClearToEnd();
      if (avatar && !last) w.out() += "\r\n";
    }
  }
}

std::string Encode(const Picture& p, bool avatar) {
  Writer w(avatar);
  DrawPage(w, p.grid, avatar);
  const Grid* shown = &p.grid;
  for (const Step& s : p.steps) {
    w.out().append(static_cast<size_t>(s.pauses), '\x17');
    if (s.new_page) {
      w.out() += '\x01';
      DrawPage(w, s.grid, avatar);
      shown = &s.grid;
      continue;
    }
    for (int r = 0; r < kRows; ++r) {
      int limit = r == kRows - 1 ? kColumns - 1 : kColumns;
      int c = 0;
      while (c < limit) {
        if (s.grid[r][c] == (*shown)[r][c]) {
          ++c;
          continue;
        }
        int e = c;
        // Spans join over up to three unchanged cells (cheaper than a move).
        int gap = 0;
        for (int k = c; k < limit; ++k) {
          if (s.grid[r][k] == (*shown)[r][k]) {
            if (++gap > 3) break;
          } else {
            gap = 0;
            e = k + 1;
          }
        }
        w.MoveTo(c + 1, r + 1);
        w.Cells(s.grid[r], c, e);
        c = e;
      }
    }
    shown = &s.grid;
  }
  w.Attr(p.end_attribute);
  w.MoveTo(p.end_column, p.end_row);
  return w.out();
}

}  // namespace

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

void NormalizeBlanks(Picture& picture) {
  for (Grid* grid : AllGrids(picture)) {
    int fg = 7;
    for (auto& row : *grid)
      for (auto& cell : row) {
        if (cell.ch == ' ') {
          cell.attr = static_cast<unsigned char>((cell.attr & 0x70) | fg);
        } else {
          fg = cell.attr & 0x0F;
        }
      }
  }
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
  NormalizeBlanks(p);
  return p;
}

}  // namespace screens
