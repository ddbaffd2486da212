/*
 * Turns UTF-8 text into CP437 bytes and back at run time, with byte-wise case and control-code
 * helpers beside it. Both directions share cp437_detail::kTable: Utf8ToCp437 decodes a code point
 * and searches the table through FromUnicode, while AppendCp437AsUtf8 indexes a copy of it and
 * encodes the result. A character without a CP437 byte becomes '?' and the conversion goes on.
 */
#include "doorkit/terminal/cp437.h"

namespace doorkit {

const std::array<char32_t, 256> kCp437ToUnicode = [] {
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = cp437_detail::kTable[i];
  return t;
}();

std::string Utf8ToCp437(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    int extra = 0;
    if (b < 0x80) cp = b;
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else { out.push_back('?'); ++i; continue; }
    // i + extra is the index of the character's last byte. For E2 96 alone, 0 + 2 >= 2, so one '?'
    // ends the text and the loop below does not read past the view.
    if (extra > 0 && i + extra >= s.size()) {  // cut off inside a character
      out.push_back('?');
      break;
    }
    // ü is C3 BC: cp starts as 3, then 3 << 6 | 0x3C gives 0xFC, found at byte 0x81.
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += 1 + extra;
    int c = cp437_detail::FromUnicode(cp);
    out.push_back(c < 0 ? '?' : static_cast<char>(c));
  }
  return out;
}

void AppendCp437AsUtf8(std::string& out, unsigned char c) {
  char32_t cp = c == 0 ? U' ' : kCp437ToUnicode[c];
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // No table entry is above 0xFFFF, so three bytes are enough: 0xDB is U+2588 and becomes E2 96
    // 88.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char c : s) AppendCp437AsUtf8(out, static_cast<unsigned char>(c));
  return out;
}

unsigned char UpcaseLetter(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x87: return 0x80;  // ç Ç
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    default: return c;
  }
}

std::string Upcase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpcaseLetter(static_cast<unsigned char>(c)));
  return out;
}

std::string BlankControls(std::string_view text) {
  std::string out(text);
  // Where char is signed, bytes from 0x80 up are negative; without the cast below they would be
  // blanked too.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Unlike Upcase, this keeps 0x81 (ü) and 0x9A (Ü) different.
    const auto lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
    if (lx != ly) return false;
  }
  return true;
}

}  // namespace doorkit
