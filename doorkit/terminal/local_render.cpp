/*
 * Walks the next screen cell by cell against shown_, the copy of what the terminal displays, and
 * appends a move, a colour code and a glyph where they differ. The copy, cursor and colours kept
 * between calls describe the terminal after the returned bytes, so each frame has to be sent whole
 * and in order; after a loss, Invalidate forces a fresh start.
 */
#include "doorkit/terminal/local_render.h"

#include "doorkit/terminal/cp437.h"

namespace doorkit {

namespace {

constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Attribute 0x1E gives 93 and 44: colour 6 with the bright bit is 90 + 3, background 1 is 40 + 4.
int ForegroundCode(int attr) { return ((attr & 0x08) ? 90 : 30) + kAnsiDigit[attr & 0x07]; }
int BackgroundCode(int attr) { return 40 + kAnsiDigit[(attr >> 4) & 0x07]; }

// SGR that turns the terminal's colours `from` (-1: unknown) into `to`.
void AppendColours(std::string& out, int from, int to) {
  if (from == to) return;
  std::string parts;
  auto add = [&parts](int n) {
    if (!parts.empty()) parts.push_back(';');
    parts += std::to_string(n);
  };
  // The leading 0 also ends blink, so only a set bit 7 needs a code.
  if (from < 0) {
    add(0);
    add(ForegroundCode(to));
    add(BackgroundCode(to));
    if (to & 0x80) add(5);
  } else {
    if ((from & 0x0F) != (to & 0x0F)) add(ForegroundCode(to));
    if ((from & 0x70) != (to & 0x70)) add(BackgroundCode(to));
    if ((from & 0x80) != (to & 0x80)) add((to & 0x80) ? 5 : 25);
  }
  out += "\x1b[" + parts + "m";
}

void AppendPosition(std::string& out, int column, int row) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string LocalRenderer::Render(const Screen& next) {
  std::string out;
  // Where the terminal's cursor is; column 0 after column 80 was written
  // (xterm holds the wrap until the next character, so only a move is safe).
  int column = column_, row = row_;
  if (!valid_) {
    out = "\x1b[0m\x1b[H\x1b[2J";
    // SGR 0 selects the terminal's own default colours, which need not be 37 on 40, so the first
    // cell must name both.
    attr_ = -1;
    column = row = 1;
  }
  for (int r = 1; r <= next.rows(); ++r) {
    for (int c = 1; c <= Screen::kColumns; ++c) {
      const Cell& cell = next.At(c, r);
      Cell& old = shown_[(r - 1) * Screen::kColumns + c - 1];
      if (valid_ && cell == old) continue;
      if (r != row || c != column) {
        if (r == row && c > column && column > 0) {
          const int gap = c - column;
          out += gap == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(gap) + "C";
        } else {
          AppendPosition(out, c, r);
        }
      }
      AppendColours(out, attr_, cell.attr);
      attr_ = cell.attr;
      AppendCp437AsUtf8(out, cell.ch);
      old = cell;
      row = r;
      column = c < Screen::kColumns ? c + 1 : 0;
    }
  }
  // Column 0 never equals a screen column, so a held wrap always ends in a move.
  if (next.column() != column || next.row() != row) AppendPosition(out, next.column(), next.row());
  column_ = next.column();
  row_ = next.row();
  valid_ = true;
  return out;
}

}  // namespace doorkit
