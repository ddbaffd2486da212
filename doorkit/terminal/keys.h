// Caller input: terminal bytes to keys.
//
// Keys are bytes 1-255; an extended key is 0 followed by its DOS scan code.
// CR LF, CR NUL and a lone CR are each one Enter (13). Backspace arrives as
// 8 or 127 and is given as 8. ANSI cursor, editing and function key
// sequences become extended keys, as does NUL + scan code ("doorway mode");
// a lone ESC becomes key 27 once the escape timeout has run out without the
// rest of a sequence. A UTF-8 character that CP437 has is given as its CP437
// byte; every other byte is a key as it is.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>

namespace doorkit {

namespace scan {
inline constexpr int kShiftTab = 15, kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73,
                     kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82,
                     kDel = 83, kF11 = 133, kF12 = 134;
}

class KeyDecoder {
 public:
  /// How long a lone ESC (or a sequence begun) waits for its next byte.
  static constexpr int kEscapeTimeoutMs = 150;
  /// How long the bytes of one key that a terminal sends at once (NUL and
  /// scan code) may lie apart.
  static constexpr int kKeyBytesWaitMs = 50;
  /// How long the bytes of one UTF-8 character may lie apart: some hosts
  /// (WWIV's socket mode) forward a caller's bytes one by one, up to 300 ms
  /// apart. A CP437 caller's lone high byte that could begin one (0xE1 ß)
  /// shows this much later.
  static constexpr int kCharacterBytesWaitMs = 500;

  explicit KeyDecoder(int escape_timeout_ms = kEscapeTimeoutMs);

  /// Feeds bytes that arrived at time `now_ms`; decoded keys are appended to `keys`.
  void Feed(std::string_view bytes, int64_t now_ms, std::deque<int>& keys);
  /// Called when no byte came in time: once `now_ms` has reached Deadline(),
  /// what is held back is given out (a lone ESC as 27, a broken-off sequence
  /// as the keys typed) or dropped, and the decoder holds nothing.
  void Timeout(int64_t now_ms, std::deque<int>& keys);
  /// True while the decoder waits for more bytes of a key (or for the LF of
  /// a CR LF).
  bool Pending() const;
  /// True while bytes of a key are held back (Pending, but not merely
  /// watching for the LF after an Enter already given out).
  bool HoldsKey() const;
  /// When Timeout will act (meaningful while Pending()).
  int64_t Deadline() const;
  /// From now on a high byte is a Latin-1 character, as a terminal sends
  /// that draws CP437 but types Latin-1 (fTelnet): ä (0xE4) gives CP437's ä
  /// (0x84); one CP437 lacks gives its byte. No UTF-8 is read then.
  void TakeHighBytesAsLatin1() { latin1_ = true; }
  /// Forgets what is held back (nothing is given out); the way bytes are
  /// read stays.
  void Restart() { *this = latin1_ ? Latin1(escape_timeout_ms_) : KeyDecoder(escape_timeout_ms_); }

 private:
  friend class KeyParser;
  static KeyDecoder Latin1(int escape_timeout_ms) {
    KeyDecoder d(escape_timeout_ms);
    d.latin1_ = true;
    return d;
  }
  static constexpr int kMaxHeld = 32;
  static constexpr int kMaxParams = 4;

  int escape_timeout_ms_;
  bool latin1_ = false;
  uint8_t state_ = 0;
  int64_t since_ = 0;  // when the key now held back began
  // The bytes of a sequence after its ESC, given out if it is broken off.
  std::array<unsigned char, kMaxHeld> held_{};
  int held_size_ = 0;
  bool too_long_ = false;  // more than kMaxHeld bytes: thrown away whatever comes
  bool not_a_key_ = false; // private or intermediate bytes: no key sequence
  int string_length_ = 0;
  std::array<int, kMaxParams> params_{};
  int param_count_ = 0;
  char32_t code_point_ = 0;  // UTF-8 character being collected
  int utf8_left_ = 0;
  // Where the current Feed or Timeout puts its keys.
  std::deque<int>* keys_ = nullptr;
  int64_t now_ = 0;
};

}  // namespace doorkit
