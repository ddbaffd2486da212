/*
 * Works out terminal codes from the state the caller passes in, and keeps nothing between calls
 * but two constant length tables. The move builders offer whole candidate strings to a Shortest,
 * starting with an absolute move so that an answer exists even when nothing relative fits. In the
 * AVATAR moves an empty optional means that a way cannot be used, while an empty string means that
 * no bytes are needed. The length functions weigh the same candidates by arithmetic alone, so a
 * candidate or limit changed in a builder must be changed in its counter too.
 */
#include "doorkit/terminal/codes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace doorkit {
namespace {

constexpr char kAvtCommand = '\x16';
constexpr char kAvtRun = '\x19';

// PC colour to ANSI colour digit.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// Bytes an AVATAR code may not carry among its arguments: a host may put a
// CR before an LF, and a CR is a code of its own.
bool LineByte(int b) { return b == 10 || b == 13; }

std::string Repeat(std::string_view code, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += code;
  return s;
}

// A count of 1 is left out because it is the default of the moves built here: one to the right is
// ESC[C (3 bytes), twelve is ESC[12C (5 bytes).
std::string Csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

// The whole attribute from any state: ESC[0 and what differs from grey on black.
std::string AnsiFullAttribute(int a) {
  // Grey on black needs no parameters and gives ESC[0m; 0x1E gives ESC[0;1;33;44m.
  std::string s = "\x1b[0";
  if (a & 0x08) s += ";1";
  if (a & 0x80) s += ";5";
  if ((a & 7) != 7) s += std::string(";3") + kAnsiDigit[a & 7];
  if ((a >> 4) & 7) s += std::string(";4") + kAnsiDigit[(a >> 4) & 7];
  return s + "m";
}

// The shortest of the candidates offered.
class Shortest {
 public:
  void Consider(std::optional<std::string> s) {
    // On a tie the earlier candidate stays, so the order of the Consider calls decides which of
    // two equally long codes is sent.
    if (s && (!best_ || s->size() < best_->size())) best_ = std::move(s);
  }
  void Consider(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // A route in two parts counts only if both parts exist.
    if (a && b) Consider(*a + *b);
  }
  // Moves the result out, so call it once, after the last Consider.
  std::optional<std::string> Take() { return std::move(best_); }

 private:
  std::optional<std::string> best_;
};

// Down n rows to column 1 by line feeds, from column c0: only in column 1,
// as some terminals and hosts add a CR to a line feed.
std::string LineFeeds(int c0, int n) {
  // The cursor ends in column 1 whatever c0 was, so what follows has to be planned from column 1.
  std::string s = c0 == 1 ? "" : "\r";
  s.append(static_cast<size_t>(n), '\n');
  return s;
}

// ---- ANSI moves ----

std::string AnsiAbsolute(int c, int r) {
  // Row and column default to 1: the home position is ESC[H, column 1 of row 5 is ESC[5H, but
  // column 5 of row 1 needs ESC[1;5H.
  std::string s = "\x1b[";
  if (r != 1 || c != 1) s += std::to_string(r);
  if (c != 1) (s += ';') += std::to_string(c);
  return s + 'H';
}

// Along the row from c0 to c.
std::optional<std::string> AnsiHorizontal(int c0, int c) {
  if (c == c0) return std::string();
  if (c == 1) return std::string("\r");
  Shortest best;
  if (c > c0) best.Consider(Csi(c - c0, 'C'));
  if (c < c0) {
    best.Consider(Csi(c0 - c, 'D'));
    // Stopping at four loses nothing: five columns back is ESC[5D, 4 bytes against 5 backspaces.
    if (c0 - c <= 4) best.Consider(std::string(static_cast<size_t>(c0 - c), '\b'));
  }
  std::string back = "\r";
  // Going by column 1 pays near the left edge: from 80 to 2 it is CR ESC[C (4 bytes) against
  // ESC[78D (5).
  best.Consider(back.append(Csi(c - 1, 'C')));
  return best.Take();
}

// ---- AVATAR moves ----

std::optional<std::string> AvatarAbsolute(int c, int r) {
  if (LineByte(r) || LineByte(c)) return std::nullopt;
  return std::string{kAvtCommand, '\x08', static_cast<char>(r), static_cast<char>(c)};
}

// One-step moves: at most two of them are ever shorter than a move to the place.
std::optional<std::string> AvatarSteps(int from, int to, char back, char forth) {
  const int d = to - from;
  if (d > 2 || d < -2) return std::nullopt;
  return d >= 0 ? Repeat(std::string{kAvtCommand, forth}, d) : Repeat(std::string{kAvtCommand, back}, -d);
}

// Unlike the ANSI one this can find no way, when c is more than two steps from both c0 and column
// 1; the absolute move then has to serve.
std::optional<std::string> AvatarHorizontal(int c0, int c) {
  if (c == c0) return std::string();
  if (c == 1) return std::string("\r");
  Shortest best;
  best.Consider(AvatarSteps(c0, c, '\x05', '\x06'));
  best.Consider(std::string("\r"), AvatarSteps(1, c, '\x05', '\x06'));
  return best.Take();
}

// To column c, row r by a move to a place nearby and steps from there (for
// the places whose row or column is 10 or 13).
std::string AvatarNearby(int c, int r) {
  if (auto to = AvatarAbsolute(c, r)) return *to;
  Shortest best;
  // Two places each way are enough to get past 10 or 13. Column 10 of row 5 goes by column 9 and
  // one step right, 16 08 05 09 16 06; column 11 is as long but is tried later.
  for (int dr = -2; dr <= 2; ++dr)
    for (int dc = -2; dc <= 2; ++dc) {
      const int r1 = r + dr, c1 = c + dc;
      if (r1 < 1 || r1 > 25 || c1 < 1 || c1 > 80) continue;
      const auto to = AvatarAbsolute(c1, r1);
      if (!to) continue;
      const auto down = AvatarSteps(r1, r, '\x03', '\x04');
      const auto across = AvatarSteps(c1, c, '\x05', '\x06');
      if (down && across) best.Consider(to, *down + *across);
    }
  // Every place on the screen has a usable neighbour in reach, so there is a value here; c and r
  // must be on the screen.
  return *best.Take();
}

// ---- the same moves, counted ----

constexpr int kNoWay = 1 << 20;

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
int CsiLength(int n) { return 3 + (n != 1 ? Digits(n) : 0); }
int LineFeedsLength(int c0, int n) { return (c0 == 1 ? 0 : 1) + n; }

int AnsiAbsoluteLength(int c, int r) {
  int n = 3;
  if (r != 1 || c != 1) n += Digits(r);
  if (c != 1) n += 1 + Digits(c);
  return n;
}

int AnsiHorizontalLength(int c0, int c) {
  if (c == c0) return 0;
  if (c == 1) return 1;
  int best = 1 + CsiLength(c - 1);
  if (c > c0) best = std::min(best, CsiLength(c - c0));
  if (c < c0) {
    best = std::min(best, CsiLength(c0 - c));
    if (c0 - c <= 4) best = std::min(best, c0 - c);
  }
  return best;
}

int AvatarStepsLength(int from, int to) {
  const int d = to > from ? to - from : from - to;
  // kNoWay plays the part of the empty optional: it loses every min, yet two of them still add up
  // without overflow.
  return d > 2 ? kNoWay : 2 * d;
}

int AvatarHorizontalLength(int c0, int c) {
  if (c == c0) return 0;
  if (c == 1) return 1;
  return std::min(AvatarStepsLength(c0, c), 1 + AvatarStepsLength(1, c));
}

// Four bytes for the move and two for each step: 6 for column 10 of row 5, 8 for column 13 of row
// 13.
int AvatarNearbyLengthOf(int c, int r) {
  if (!LineByte(r) && !LineByte(c)) return 4;
  int best = kNoWay;
  for (int dr = -2; dr <= 2; ++dr)
    for (int dc = -2; dc <= 2; ++dc) {
      const int r1 = r + dr, c1 = c + dc;
      if (r1 < 1 || r1 > 25 || c1 < 1 || c1 > 80 || LineByte(r1) || LineByte(c1)) continue;
      best = std::min(best, 4 + 2 * (dr < 0 ? -dr : dr) + 2 * (dc < 0 ? -dc : dc));
    }
  return best;
}

// The same from a table (every place of the screen).
int AvatarNearbyLength(int c, int r) {
  // Filled once, on the first call; row 0 and column 0 are unused, so that places index it
  // directly.
  static const auto table = [] {
    std::array<std::array<int, 81>, 26> t{};
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) t[row][column] = AvatarNearbyLengthOf(column, row);
    return t;
  }();
  if (r < 1 || r > 25 || c < 1 || c > 80) return AvatarNearbyLengthOf(c, r);
  return table[static_cast<size_t>(r)][static_cast<size_t>(c)];
}

}  // namespace

// Weighs changing only what differs against a reset that sets everything. From 7 to 0x0F the step
// ESC[1m wins; from 0x9F to 7 the step would be ESC[22;25;40m, so ESC[0m is sent.
std::string AnsiAttributeCode(int from, int to) {
  if (from == to) return {};
  if (from < 0) return AnsiFullAttribute(to);
  const bool bright_from = from & 8, bright_to = to & 8;
  const bool blink_from = from & 128, blink_to = to & 128;
  const int fg_from = from & 7, fg_to = to & 7;
  const int bg_from = (from >> 4) & 7, bg_to = (to >> 4) & 7;

  std::string step;
  auto add = [&step](const std::string& p) {
    if (!step.empty()) step += ';';
    step += p;
  };
  if (bright_from != bright_to) add(bright_to ? "1" : "22");
  if (blink_from != blink_to) add(blink_to ? "5" : "25");
  if (fg_from != fg_to) add(std::string("3") + kAnsiDigit[fg_to]);
  if (bg_from != bg_to) add(std::string("4") + kAnsiDigit[bg_to]);

  const std::string reset = AnsiFullAttribute(to);
  const std::string stepped = "\x1b[" + step + "m";
  return stepped.size() < reset.size() ? stepped : reset;
}

std::string AvatarAttributeCode(int from, int to) {
  if (from == to) return {};
  to &= 0xFF;
  if (to == 0x0A || to == 0x0D) {
    // Bright green and bright magenta on black: the ^V^A byte would be an LF
    // or a CR. SGR with 0, 1, 3x and 4x only.
    const std::string reset = AnsiFullAttribute(to);
    // Ending a blink takes the reset, as parameter 25 is outside the subset.
    if (from < 0 || (from & 0x80)) return reset;
    std::string step;
    auto add = [&step](const std::string& p) {
      if (!step.empty()) step += ';';
      step += p;
    };
    // Both colours are bright and on black, so brightness only ever has to go on and the
    // background only to 40. From 0x1D to 0x0D just ESC[40m is left.
    if (!(from & 8)) add("1");
    if ((from & 7) != (to & 7)) add(std::string("3") + kAnsiDigit[to & 7]);
    if (from & 0x70) add("40");
    const std::string stepped = "\x1b[" + step + "m";
    return stepped.size() < reset.size() ? stepped : reset;
  }
  std::string out;
  // ^V^A also ends a blink, so it is sent when blink must go even if the colour stays: 0x9E to
  // 0x1E is 16 01 1E.
  if (from < 0 || (from & 127) != (to & 127) || ((from & 128) && !(to & 128))) {
    // 8A and 8D keep bit 7: AVT/0 masks it, qodem blinks; ^V^B follows either way.
    const int a = LineByte(to & 127) ? to : (to & 127);
    out += {kAvtCommand, '\x01', static_cast<char>(a)};
    // Blink now counts as off, so the next test adds ^V^B for a blinking colour: 7 to 0x9E is 16
    // 01 1E 16 02.
    from = to & 127;
  }
  if ((to & 128) && !(from & 128)) out += {kAvtCommand, '\x02'};
  return out;
}

std::string AnsiMoveCode(int c0, int r0, int c, int r) {
  if (c0 == c && r0 == r) return {};
  Shortest best;
  best.Consider(AnsiAbsolute(c, r));
  if (c0 < 1) return *best.Take();
  if (r == r0) {
    best.Consider(AnsiHorizontal(c0, c));
  } else {
    best.Consider(Csi(r > r0 ? r - r0 : r0 - r, r > r0 ? 'B' : 'A'), AnsiHorizontal(c0, c));
    // The row comes first: line feeds are allowed only in column 1, so the move along the row has
    // to follow them.
    if (r > r0 && r - r0 <= 4) best.Consider(LineFeeds(c0, r - r0), AnsiHorizontal(1, c));
  }
  return *best.Take();
}

std::string AvatarMoveCode(int c0, int r0, int c, int r) {
  if (c0 == c && r0 == r) return {};
  Shortest best;
  best.Consider(AvatarNearby(c, r));
  if (c0 < 1) return *best.Take();
  // On the same row the steps are an empty string, so this covers moves along a row as well.
  best.Consider(AvatarSteps(r0, r, '\x03', '\x04'), AvatarHorizontal(c0, c));
  if (r > r0 && r - r0 <= 4) best.Consider(LineFeeds(c0, r - r0), AvatarHorizontal(1, c));
  return *best.Take();
}

int AnsiMoveLength(int c0, int r0, int c, int r) {
  if (c0 == c && r0 == r) return 0;
  int best = AnsiAbsoluteLength(c, r);
  if (c0 < 1) return best;
  // Needed as a case of its own: CsiLength(0) would charge 4 bytes for a vertical move that is not
  // sent.
  if (r == r0) return std::min(best, AnsiHorizontalLength(c0, c));
  best = std::min(best, CsiLength(r > r0 ? r - r0 : r0 - r) + AnsiHorizontalLength(c0, c));
  if (r > r0 && r - r0 <= 4) best = std::min(best, LineFeedsLength(c0, r - r0) + AnsiHorizontalLength(1, c));
  return best;
}

int AvatarMoveLength(int c0, int r0, int c, int r) {
  if (c0 == c && r0 == r) return 0;
  int best = AvatarNearbyLength(c, r);
  if (c0 < 1) return best;
  best = std::min(best, AvatarStepsLength(r0, r) + AvatarHorizontalLength(c0, c));
  if (r > r0 && r - r0 <= 4) best = std::min(best, LineFeedsLength(c0, r - r0) + AvatarHorizontalLength(1, c));
  return best;
}

bool AnsiGlyphByte(unsigned char c) {
  return !(c == 0 || c == 7 || c == 8 || c == 9 || c == 10 || c == 12 || c == 13 || c == 0x1B);
}

bool AvatarGlyphByte(unsigned char c) {
  return !(c == 0 || c == 5 || (c >= 7 && c <= 13) || c == 0x16 || c == 0x19 || c == 0x1B);
}

// The three extra bytes start codes when sent bare, but show as glyphs when they are the argument
// of ^Y.
bool AvatarShowsGlyph(unsigned char c) { return AvatarGlyphByte(c) || c == 0x16 || c == 0x19 || c == 0x1B; }

// A run costs 3 bytes, so up to three plain glyphs go as themselves; a glyph that is not plain
// needs a run even for one. The count travels in one byte, hence the limit of 255.
std::string AvatarRun(unsigned char c, int count) {
  const char ch = static_cast<char>(c);
  const bool plain = AvatarGlyphByte(c);
  if (count <= 0) return {};
  if (plain && count <= 3) return std::string(static_cast<size_t>(count), ch);
  if (LineByte(count)) {
    // Ten or thirteen: one fewer in the run and one alone.
    return AvatarRun(c, count - (plain ? 1 : 2)) + AvatarRun(c, plain ? 1 : 2);
  }
  return std::string{kAvtRun, ch, static_cast<char>(count)};
}

namespace {
// Must split as AvatarRun does: ten plain glyphs are 3 + 1 = 4 bytes, ten others 3 + 3 = 6.
int RunLength(bool plain, int count) {
  if (count <= 0) return 0;
  if (plain && count <= 3) return count;
  if (LineByte(count)) return RunLength(plain, count - (plain ? 1 : 2)) + RunLength(plain, plain ? 1 : 2);
  return 3;
}
}  // namespace

int AvatarRunLength(unsigned char c, int count) {
  static const auto table = [] {
    std::array<std::array<uint8_t, 256>, 2> t{};
    for (int n = 0; n < 256; ++n) {
      t[0][static_cast<size_t>(n)] = static_cast<uint8_t>(RunLength(false, n));
      t[1][static_cast<size_t>(n)] = static_cast<uint8_t>(RunLength(true, n));
    }
    return t;
  }();
  // Counts outside the table are worked out directly; zero or less gives 0.
  if (count < 0 || count > 255) return RunLength(AvatarGlyphByte(c), count);
  return table[AvatarGlyphByte(c) ? 1 : 0][static_cast<size_t>(count)];
}

}  // namespace doorkit
