/*
 * Builds the bytes that take a terminal from one known attribute or cursor position to another.
 * The functions keep no state, so a result is right only if the caller passes what the terminal
 * holds now. The ANSI functions write out candidates and compare their lengths, while the AVATAR
 * ones take the first form that fits.
 */
#include "doorkit/codes.h"

namespace doorkit {
namespace {

constexpr char kAvtCommand = '\x16';

std::string Number(int n) { return std::to_string(n); }

// PC colour to ANSI colour digit.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

// The shortest SGR sequence from attribute `from` to `to` on an ANSI-BBS
// terminal, or "" when nothing changes.
std::string AnsiAttributeCode(int from, int to) {
  if (from == to) return {};
  const bool bright_from = from & 8, bright_to = to & 8;
  const bool blink_from = from & 128, blink_to = to & 128;
  const int fg_from = from & 7, fg_to = to & 7;
  const int bg_from = (from >> 4) & 7, bg_to = (to >> 4) & 7;

  // The full rebuild starts from SGR 0 and names only what differs from foreground 7 on background
  // 0; step names only the changes. From 7 to 15 step wins with "1" against "0;1", but from 15 to
  // 7 it needs "22" and the reset wins with "0".
  std::string reset = "0";
  if (bright_to) reset += ";1";
  if (blink_to) reset += ";5";
  if (fg_to != 7) reset += std::string(";3") + kAnsiDigit[fg_to];
  if (bg_to != 0) reset += std::string(";4") + kAnsiDigit[bg_to];

  std::string step;
  auto add = [&step](const std::string& p) {
    if (!step.empty()) step += ';';
    step += p;
  };
  if (bright_from != bright_to) add(bright_to ? "1" : "22");
  if (blink_from != blink_to) add(blink_to ? "5" : "25");
  if (fg_from != fg_to) add(std::string("3") + kAnsiDigit[fg_to]);
  if (bg_from != bg_to) add(std::string("4") + kAnsiDigit[bg_to]);

  const std::string& best = step.size() < reset.size() ? step : reset;
  return std::string("\x1b[") + best + "m";
}

// The AVATAR codes from attribute `from` to `to`.
std::string AvatarAttributeCode(int from, int to) {
  if (from == to) return {};
  std::string out;
  // ^V^A also ends blink, so turning blink off resends the colour even when it is unchanged.
  // Dropping the bit from `from` makes the test below switch blink on again where `to` keeps it.
  if ((from & 127) != (to & 127) || ((from & 128) && !(to & 128))) {
    out += {kAvtCommand, '\x01', static_cast<char>(to & 127)};
    from = to & 127;
  }
  if ((to & 128) && !(from & 128)) out += {kAvtCommand, '\x02'};
  return out;
}

// The shortest ANSI cursor motion from (c0, r0) to (c, r).
std::string AnsiMoveCode(int c0, int r0, int c, int r) {
  if (c0 == c && r0 == r) return {};
  std::string best = "\x1b[";
  if (r != 1 || c != 1) {
    best += Number(r);
    if (c != 1) best.append(";").append(Number(c));
  }
  best += 'H';
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  auto rel = [](int n, char final) { return std::string("\x1b[") + (n == 1 ? "" : Number(n)) + final; };
  if (r == r0) {
    if (c == 1) consider("\r");
    else if (c > c0) consider(rel(c - c0, 'C'));
    else {
      consider(rel(c0 - c, 'D'));
      if (c0 - c == 1) consider("\b");
    }
  } else if (c == c0) {
    consider(rel(r > r0 ? r - r0 : r0 - r, r > r0 ? 'B' : 'A'));
  } else if (c == 1 && r == r0 + 1) {
    consider("\r\n");
  }
  return best;
}

// The shortest AVATAR cursor motion.
std::string AvatarMoveCode(int c0, int r0, int c, int r) {
  if (c0 == c && r0 == r) return {};
  // Tested before the one-column step, so going from column 2 to 1 costs one byte instead of two.
  if (r == r0 && c == 1) return "\r";
  if (r == r0 && c == c0 + 1) return {kAvtCommand, '\x06'};
  if (r == r0 && c == c0 - 1) return {kAvtCommand, '\x05'};
  if (c == c0 && r == r0 + 1) return {kAvtCommand, '\x04'};
  if (c == c0 && r == r0 - 1) return {kAvtCommand, '\x03'};
  return {kAvtCommand, '\x08', static_cast<char>(r), static_cast<char>(c)};
}

}  // namespace doorkit
