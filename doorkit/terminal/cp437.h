// Code page 437: the only character set the door speaks.
//
// Sources stay readable UTF-8; the `_cp` literal turns a UTF-8 literal into
// its CP437 bytes at compile time (an unmappable character stops the build):
//     door.Write("Zurück in die "_cp);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

/// Unicode for each CP437 byte; 1-31 and 127 are the PC glyphs, 0 is U+0000.
extern const std::array<char32_t, 256> kCp437ToUnicode;

namespace cp437_detail {

inline constexpr char32_t kTable[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

/// The CP437 byte for a code point, or -1. Controls below 32 map to
/// themselves (CR, LF, ESC and the display-code controls pass unchanged).
constexpr int FromUnicode(char32_t cp) {
  if (cp < 0x20) return static_cast<int>(cp);
  if (cp < 0x7F) return static_cast<int>(cp);
  if (cp == 0x7F) return 0x7F;
  if (cp == 0x00DF) return 0xE1;  // ß is also Greek beta's slot
  for (int i = 1; i < 256; ++i)
    if (kTable[i] == cp) return i;
  return -1;
}

template <std::size_t N>
struct Utf8Literal {
  char text[N];
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <std::size_t N>
struct Cp437Bytes {
  char data[N] = {};
  std::size_t size = 0;
};

template <Utf8Literal S>
consteval auto Convert() {
  constexpr std::size_t n = sizeof(S.text);
  Cp437Bytes<n> out;
  std::size_t i = 0;
  while (i + 1 < n) {
    auto b = static_cast<unsigned char>(S.text[i]);
    char32_t cp = 0;
    int extra = 0;
    if (b < 0x80) { cp = b; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else throw "invalid UTF-8 in a CP437 literal";
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(S.text[i + k]) & 0x3F);
    i += 1 + extra;
    int c = FromUnicode(cp);
    if (c < 0) throw "character has no CP437 code";
    out.data[out.size++] = static_cast<char>(c);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kConverted = Convert<S>();

}  // namespace cp437_detail

/// "Zurück"_cp: the CP437 bytes of a UTF-8 literal, made at compile time.
template <cp437_detail::Utf8Literal S>
constexpr std::string_view operator""_cp() {
  return {cp437_detail::kConverted<S>.data, cp437_detail::kConverted<S>.size};
}

/// Converts UTF-8 text to CP437 at run time; unmappable characters become '?'.
std::string Utf8ToCp437(std::string_view utf8);
/// CP437 bytes as UTF-8, with the PC glyphs for 1-31 and 127 (0 becomes a blank).
std::string Cp437ToUtf8(std::string_view cp437);
/// Appends the UTF-8 form of one CP437 byte.
void AppendCp437AsUtf8(std::string& out, unsigned char c);

/// a-z and the CP437 letters ü é ä å ç æ ö ñ to upper case; others unchanged.
unsigned char UpcaseLetter(unsigned char c);
/// UpcaseLetter over a whole text.
std::string Upcase(std::string_view text);

/// `text` with every byte below 32 as a blank: a control byte from a file
/// or a caller would otherwise act on the terminal or in a file's lines.
std::string BlankControls(std::string_view text);

/// The one comparison of names without regard to case (file names, options):
/// ASCII letters only, as the file system's names and the kit's options are.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace doorkit
