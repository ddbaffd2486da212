// Caller input decoder: terminal bytes to DOS-style keys.
//
// The decoder is a table, like the screen parser beside it. Every state has
// rows {first byte, last byte, action, next state}; the first row whose range
// holds the byte wins, the state becomes the row's next state and then the
// action runs (an action may hand the byte on to the new state). Every state
// but ground also says how long it waits for its next byte and what is done
// when that time runs out. All state lives in the KeyDecoder, so a key may be
// split across Feed calls at any byte.
//
//   ground     a byte is a key: CR gives Enter at once and waits for the LF
//              or NUL that may belong to it; a lone LF is Enter too; 8 and
//              127 are Backspace (8); ESC, NUL and a UTF-8 lead byte begin a
//              key of several bytes.
//   after CR   LF or NUL is part of the Enter and eaten; any other byte is
//              handed to ground. Ends at the escape timeout.
//   NUL        "doorway mode": NUL + scan code gives 0, scan code. Only the
//              scan codes of the keys a doorway terminal sends without an
//              ASCII code count: the cursor and editing block, F1-F10 and
//              Shift-Tab. Any other byte drops the NUL and is a key of its
//              own, so a stray NUL costs no key. NUL NUL keeps waiting for
//              the second; a NUL alone is dropped once the bytes of one key
//              (kKeyBytesWaitMs) had time to arrive.
//   ESC        '[' begins CSI, 'O' SS3, 'P' ']' 'X' '^' '_' a control
//              string; ESC ESC gives 27 for the first; ESC + any other byte
//              gives 27, then that byte as a key (Alt + key). A lone ESC is
//              27 at the escape timeout.
//   CSI, SS3   parameter bytes (digits and ';' through one capped helper),
//              private and intermediate bytes, then a final byte 0x40-0x7E.
//              A known final gives its key; an unknown sequence, one with
//              private or intermediate bytes, and one longer than kMaxHeld
//              bytes are read to their final byte and dropped whole.
//              "ESC [ [" + letter is the Linux console's F1-F5.
//   string     OSC, DCS and the like: read to BEL or ESC \ (CAN and SUB
//              cancel it) and dropped; one longer than kMaxString is dropped
//              and the bytes after it are keys again.
//   UTF-8      a lead byte C2-EF and its continuation bytes: a character
//              that CP437 has from 0x80 up (ä ö ü ß é ...) gives that CP437
//              byte. An invalid or incomplete sequence, and a character
//              CP437 lacks, give their bytes as keys, so the high bytes a
//              CP437 terminal sends (0x84 ä, 0xE1 ß) arrive unchanged. The
//              PC glyphs of the control codes (♪ ← ⌂) are no keys: they give
//              their bytes too, never an Enter, ESC or Backspace.
// A sequence that is broken off before its final byte (by a control or high
// byte, or by the timeout) is given out as the keys typed, 27 and its bytes,
// when it is no longer than kMaxHeld bytes, and dropped when it is longer.
#include "doorkit/terminal/keys.h"

#include <algorithm>
#include <iterator>

#include "doorkit/terminal/cp437.h"

namespace doorkit {
namespace {

enum State : uint8_t {
  kGround = 0,
  kAfterCr,
  kNul,
  kEscape,
  kCsi,
  kSs3,
  kCsiBracket,
  kString,
  kStringEscape,
  kUtf8,
  kStateCount
};

enum class Wait : uint8_t { kNone, kEscape, kKeyBytes, kCharacterBytes };

constexpr int kMaxParamValue = 9999;
constexpr int kMaxString = 256;

// A final byte's key: an extended key (0, scan code) or a plain one.
struct Mapping {
  unsigned char final_byte;
  bool extended;
  unsigned char key;
};

// Sorted by final byte.
constexpr Mapping kCsiLetters[] = {
    {'@', true, scan::kIns},  {'A', true, scan::kUp},    {'B', true, scan::kDown},
    {'C', true, scan::kRight}, {'D', true, scan::kLeft}, {'F', true, scan::kEnd},
    {'H', true, scan::kHome}, {'K', true, scan::kEnd},   {'U', true, scan::kPgDn},
    {'V', true, scan::kPgUp}, {'Z', true, scan::kShiftTab},
};

// SS3: cursor keys, F1-F4 and the keypad in application mode. Sorted.
constexpr Mapping kSs3Finals[] = {
    {'A', true, scan::kUp},   {'B', true, scan::kDown},   {'C', true, scan::kRight},
    {'D', true, scan::kLeft}, {'F', true, scan::kEnd},    {'H', true, scan::kHome},
    {'M', false, 13},         {'P', true, scan::kF1},     {'Q', true, scan::kF1 + 1},
    {'R', true, scan::kF1 + 2}, {'S', true, scan::kF1 + 3}, {'X', false, '='},
    {'j', false, '*'},        {'k', false, '+'},          {'l', false, ','},
    {'m', false, '-'},        {'n', false, '.'},          {'o', false, '/'},
    {'p', false, '0'},        {'q', false, '1'},          {'r', false, '2'},
    {'s', false, '3'},        {'t', false, '4'},          {'u', false, '5'},
    {'v', false, '6'},        {'w', false, '7'},          {'x', false, '8'},
    {'y', false, '9'},
};

// "ESC [ n ~": n to scan code, 0 where none.
constexpr unsigned char kTildeKeys[25] = {
    0,  scan::kHome, scan::kIns, scan::kDel, scan::kEnd, scan::kPgUp, scan::kPgDn, scan::kHome,
    scan::kEnd, 0, 0, 59, 60, 61, 62, 63, 0, 64, 65, 66, 67, 68, 0, scan::kF11, scan::kF12};

const Mapping* Find(const Mapping* begin, const Mapping* end, unsigned char final_byte) {
  const Mapping* it = std::lower_bound(
      begin, end, final_byte, [](const Mapping& m, unsigned char f) { return m.final_byte < f; });
  return it != end && it->final_byte == final_byte ? it : nullptr;
}

// The CP437 byte from 0x80 up for a code point, or -1.
int Cp437High(char32_t cp) {
  for (int i = 0x80; i < 0x100; ++i)
    if (kCp437ToUnicode[i] == cp) return i;
  return -1;
}

}  // namespace

class KeyParser {
 public:
  using Action = void (*)(KeyDecoder&, unsigned char);
  struct Row {
    unsigned char first, last;
    Action action;
    State next;
  };
  struct StateInfo {
    const Row* rows;
    size_t size;
    Wait wait;
    void (*at_timeout)(KeyDecoder&);
  };

  static void Step(KeyDecoder& d, unsigned char b) {
    const StateInfo& s = kStates[d.state_];
    for (size_t i = 0; i < s.size; ++i) {
      const Row& r = s.rows[i];
      if (b < r.first || b > r.last) continue;
      d.state_ = r.next;
      r.action(d, b);
      return;
    }
  }

  static void Expire(KeyDecoder& d) {
    const State s = static_cast<State>(d.state_);
    d.state_ = kGround;
    kStates[s].at_timeout(d);
  }

  static int64_t Deadline(const KeyDecoder& d) {
    switch (kStates[d.state_].wait) {
      case Wait::kEscape: return d.since_ + d.escape_timeout_ms_;
      case Wait::kKeyBytes:
        return d.since_ + std::min(d.escape_timeout_ms_, KeyDecoder::kKeyBytesWaitMs);
      case Wait::kCharacterBytes: return d.since_ + KeyDecoder::kCharacterBytesWaitMs;
      case Wait::kNone: break;
    }
    return d.since_;
  }

 private:
  // ---- giving keys out ------------------------------------------------------

  static void Push(KeyDecoder& d, int key) { d.keys_->push_back(key); }
  static void PushExtended(KeyDecoder& d, int scan_code) {
    Push(d, 0);
    Push(d, scan_code);
  }
  static void PushMapping(KeyDecoder& d, const Mapping* m) {
    if (m == nullptr) return;
    if (m->extended) PushExtended(d, m->key);
    else Push(d, m->key);
  }
  // A sequence broken off: the keys typed, when it is short enough to be.
  static void GiveOut(KeyDecoder& d) {
    if (!d.too_long_) {
      Push(d, 27);
      for (int i = 0; i < d.held_size_; ++i) Push(d, d.held_[i] == 127 ? 8 : d.held_[i]);
    }
    d.held_size_ = 0;
  }
  static void GiveOutUtf8(KeyDecoder& d) {
    for (int i = 0; i < d.held_size_; ++i) Push(d, d.held_[i]);
    d.held_size_ = 0;
  }

  // ---- actions ----------------------------------------------------------------

  static void Nothing(KeyDecoder&, unsigned char) {}
  static void Key(KeyDecoder& d, unsigned char b) { Push(d, b); }
  static void Enter(KeyDecoder& d, unsigned char) { Push(d, 13); }
  static void Backspace(KeyDecoder& d, unsigned char) { Push(d, 8); }
  static void Begin(KeyDecoder& d, unsigned char) { d.since_ = d.now_; }
  static void PushScanCode(KeyDecoder& d, unsigned char b) { PushExtended(d, b); }
  static void CarriageReturn(KeyDecoder& d, unsigned char b) {
    Enter(d, b);
    Begin(d, b);
  }
  // Hands the byte to the state the row has set.
  static void Replay(KeyDecoder& d, unsigned char b) { Step(d, b); }

  static void BeginSequence(KeyDecoder& d, unsigned char) {
    d.since_ = d.now_;
    d.held_size_ = 0;
    d.too_long_ = false;
    d.not_a_key_ = false;
    d.string_length_ = 0;
    d.params_.fill(0);
    d.param_count_ = 0;
  }
  static void Hold(KeyDecoder& d, unsigned char b) {
    if (d.held_size_ < KeyDecoder::kMaxHeld) d.held_[d.held_size_++] = b;
    else d.too_long_ = true;
  }
  static void EscapeAgain(KeyDecoder& d, unsigned char b) {
    Push(d, 27);
    BeginSequence(d, b);
  }
  static void EscapeThenKey(KeyDecoder& d, unsigned char b) {
    Push(d, 27);
    Replay(d, b);
  }
  static void BreakOff(KeyDecoder& d, unsigned char b) {
    GiveOut(d);
    Replay(d, b);
  }
  static void Drop(KeyDecoder& d, unsigned char) { d.held_size_ = 0; }

  // Digits and ';': the one place parameters are read, with caps on the
  // number of parameters and on each value.
  static void Parameter(KeyDecoder& d, unsigned char b) {
    Hold(d, b);
    if (d.param_count_ == 0) d.param_count_ = 1;
    if (b == ';') {
      if (d.param_count_ <= KeyDecoder::kMaxParams) ++d.param_count_;
      return;
    }
    if (d.param_count_ > KeyDecoder::kMaxParams) return;
    int& p = d.params_[d.param_count_ - 1];
    p = std::min(p * 10 + (b - '0'), kMaxParamValue);
  }
  // Parameter i (0-based); missing gives 0.
  static int Param(const KeyDecoder& d, int i) {
    return i < std::min(d.param_count_, KeyDecoder::kMaxParams) ? d.params_[i] : 0;
  }
  static void NotAKey(KeyDecoder& d, unsigned char b) {
    Hold(d, b);
    d.not_a_key_ = true;
  }
  static bool Dispatchable(const KeyDecoder& d) { return !d.too_long_ && !d.not_a_key_; }

  static void CsiFinal(KeyDecoder& d, unsigned char b) {
    if (b == '[' && d.held_size_ == 1 && Dispatchable(d)) {  // "ESC [ [": Linux console
      Hold(d, b);
      d.state_ = kCsiBracket;
      return;
    }
    d.held_size_ = 0;
    if (!Dispatchable(d)) return;
    if (b == '~') {
      const int n = Param(d, 0);
      if (n < static_cast<int>(std::size(kTildeKeys)) && kTildeKeys[n] != 0)
        PushExtended(d, kTildeKeys[n]);
      return;
    }
    PushMapping(d, Find(std::begin(kCsiLetters), std::end(kCsiLetters), b));
  }
  static void Ss3Final(KeyDecoder& d, unsigned char b) {
    d.held_size_ = 0;
    if (Dispatchable(d)) PushMapping(d, Find(std::begin(kSs3Finals), std::end(kSs3Finals), b));
  }
  static void LinuxFunctionKey(KeyDecoder& d, unsigned char b) {
    d.held_size_ = 0;
    PushExtended(d, scan::kF1 + (b - 'A'));
  }

  static void StringByte(KeyDecoder& d, unsigned char b) {
    if (d.string_length_ >= kMaxString) {  // endless: dropped, the rest is keys again
      d.held_size_ = 0;
      d.state_ = kGround;
      Replay(d, b);
      return;
    }
    ++d.string_length_;
    Hold(d, b);
  }
  // ESC inside a string that is not ST: the string is broken off and the ESC
  // begins anew.
  static void StringBrokenByEscape(KeyDecoder& d, unsigned char b) {
    GiveOut(d);
    BeginSequence(d, b);
    Replay(d, b);
  }

  static void Utf8Lead(KeyDecoder& d, unsigned char b) {
    d.since_ = d.now_;
    d.held_[0] = b;
    d.held_size_ = 1;
    d.utf8_left_ = b < 0xE0 ? 1 : 2;
    d.code_point_ = b < 0xE0 ? (b & 0x1F) : (b & 0x0F);
  }
  static void Utf8BrokenOff(KeyDecoder& d, unsigned char b) {
    GiveOutUtf8(d);
    Replay(d, b);
  }
  static void Utf8Continue(KeyDecoder& d, unsigned char b) {
    // No overlong three-byte forms, no surrogates.
    const unsigned char lead = d.held_[0];
    if (d.held_size_ == 1 && ((lead == 0xE0 && b < 0xA0) || (lead == 0xED && b > 0x9F))) {
      d.state_ = kGround;
      Utf8BrokenOff(d, b);
      return;
    }
    d.held_[d.held_size_++] = b;
    d.code_point_ = (d.code_point_ << 6) | (b & 0x3F);
    d.since_ = d.now_;  // the wait is for each next byte
    if (--d.utf8_left_ > 0) return;
    d.state_ = kGround;
    const int c = Cp437High(d.code_point_);
    if (c < 0) {
      GiveOutUtf8(d);
      return;
    }
    d.held_size_ = 0;
    Push(d, c);
  }

  // ---- what runs out ----------------------------------------------------------

  static void ExpireNothing(KeyDecoder& d) { d.held_size_ = 0; }
  static void ExpireEscape(KeyDecoder& d) { Push(d, 27); }
  static void ExpireSequence(KeyDecoder& d) { GiveOut(d); }
  static void ExpireStringEscape(KeyDecoder& d) {
    GiveOut(d);
    Push(d, 27);
  }
  static void ExpireUtf8(KeyDecoder& d) { GiveOutUtf8(d); }

  // ---- the table ----------------------------------------------------------------

  static constexpr Row kGroundRows[] = {
      {0x00, 0x00, Begin, kNul},          {0x08, 0x08, Backspace, kGround},
      {0x0A, 0x0A, Enter, kGround},       {0x0D, 0x0D, CarriageReturn, kAfterCr},
      {0x1B, 0x1B, BeginSequence, kEscape}, {0x7F, 0x7F, Backspace, kGround},
      {0xC2, 0xEF, Utf8Lead, kUtf8},      {0x00, 0xFF, Key, kGround},
  };
  static constexpr Row kAfterCrRows[] = {
      {0x00, 0x00, Nothing, kGround},
      {0x0A, 0x0A, Nothing, kGround},
      {0x00, 0xFF, Replay, kGround},
  };
  static constexpr Row kNulRows[] = {
      {0x00, 0x00, Begin, kNul},
      {scan::kShiftTab, scan::kShiftTab, PushScanCode, kGround},
      {scan::kF1, scan::kF10, PushScanCode, kGround},
      {scan::kHome, scan::kPgUp, PushScanCode, kGround},
      {scan::kLeft, scan::kLeft, PushScanCode, kGround},
      {scan::kRight, scan::kRight, PushScanCode, kGround},
      {scan::kEnd, scan::kDel, PushScanCode, kGround},
      {0x00, 0xFF, Replay, kGround},
  };
  static constexpr Row kEscapeRows[] = {
      {'[', '[', Hold, kCsi},           {'O', 'O', Hold, kSs3},
      {'P', 'P', Hold, kString},        {'X', 'X', Hold, kString},
      {']', ']', Hold, kString},        {'^', '_', Hold, kString},
      {0x1B, 0x1B, EscapeAgain, kEscape}, {0x00, 0xFF, EscapeThenKey, kGround},
  };
  static constexpr Row kCsiRows[] = {
      {'0', '9', Parameter, kCsi},     {';', ';', Parameter, kCsi},
      {':', '?', NotAKey, kCsi},       {0x20, 0x2F, NotAKey, kCsi},
      {0x40, 0x7E, CsiFinal, kGround}, {0x00, 0xFF, BreakOff, kGround},
  };
  static constexpr Row kSs3Rows[] = {
      {'0', '9', Parameter, kSs3},     {';', ';', Parameter, kSs3},
      {':', '?', NotAKey, kSs3},       {0x20, 0x2F, NotAKey, kSs3},
      {0x40, 0x7E, Ss3Final, kGround}, {0x00, 0xFF, BreakOff, kGround},
  };
  static constexpr Row kCsiBracketRows[] = {
      {'A', 'E', LinuxFunctionKey, kGround},
      {0x40, 0x7E, Drop, kGround},
      {0x00, 0xFF, BreakOff, kGround},
  };
  static constexpr Row kStringRows[] = {
      {0x07, 0x07, Drop, kGround},           {0x18, 0x18, Drop, kGround},
      {0x1A, 0x1A, Drop, kGround},           {0x1B, 0x1B, Nothing, kStringEscape},
      {0x00, 0x1F, BreakOff, kGround},       {0x00, 0xFF, StringByte, kString},
  };
  static constexpr Row kStringEscapeRows[] = {
      {'\\', '\\', Drop, kGround},
      {0x00, 0xFF, StringBrokenByEscape, kEscape},
  };
  static constexpr Row kUtf8Rows[] = {
      {0x80, 0xBF, Utf8Continue, kUtf8},
      {0x00, 0xFF, Utf8BrokenOff, kGround},
  };

  // Indexed by State.
  static constexpr StateInfo kStates[kStateCount] = {
      {kGroundRows, std::size(kGroundRows), Wait::kNone, ExpireNothing},
      {kAfterCrRows, std::size(kAfterCrRows), Wait::kEscape, ExpireNothing},
      {kNulRows, std::size(kNulRows), Wait::kKeyBytes, ExpireNothing},
      {kEscapeRows, std::size(kEscapeRows), Wait::kEscape, ExpireEscape},
      {kCsiRows, std::size(kCsiRows), Wait::kEscape, ExpireSequence},
      {kSs3Rows, std::size(kSs3Rows), Wait::kEscape, ExpireSequence},
      {kCsiBracketRows, std::size(kCsiBracketRows), Wait::kEscape, ExpireSequence},
      {kStringRows, std::size(kStringRows), Wait::kEscape, ExpireSequence},
      {kStringEscapeRows, std::size(kStringEscapeRows), Wait::kEscape, ExpireStringEscape},
      {kUtf8Rows, std::size(kUtf8Rows), Wait::kCharacterBytes, ExpireUtf8},
  };
};

KeyDecoder::KeyDecoder(int escape_timeout_ms) : escape_timeout_ms_(std::max(0, escape_timeout_ms)) {}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ms, std::deque<int>& keys) {
  keys_ = &keys;
  now_ = now_ms;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (latin1_ && b >= 0x80 && state_ == kGround) {
      const int key = Cp437High(b);
      keys.push_back(key >= 0 ? key : b);
      continue;
    }
    KeyParser::Step(*this, b);
  }
  keys_ = nullptr;
}

void KeyDecoder::Timeout(int64_t now_ms, std::deque<int>& keys) {
  if (!Pending() || now_ms < Deadline()) return;
  keys_ = &keys;
  now_ = now_ms;
  KeyParser::Expire(*this);
  keys_ = nullptr;
}

bool KeyDecoder::Pending() const { return state_ != kGround; }

bool KeyDecoder::HoldsKey() const { return state_ != kGround && state_ != kAfterCr; }

int64_t KeyDecoder::Deadline() const { return KeyParser::Deadline(*this); }

}  // namespace doorkit
