// Caller input decoder: terminal bytes to DOS-style keys.
//
// States, kept across Feed calls in `pending_` and `after_cr_`:
//   ground      a byte is a key; CR gives Enter and remembers it (after_cr_),
//               ESC and NUL start a held-back sequence.
//   after CR    a LF or NUL right after CR is part of that Enter and eaten.
//               The memory ends with the next byte or the escape timeout.
//   NUL         "doorway mode": NUL + scan code gives 0, scan code. NUL NUL
//               keeps only the second NUL; a NUL alone at the timeout is
//               dropped.
//   ESC         ESC [ starts CSI, ESC O starts SS3; ESC ESC gives a key 27
//               for the first; ESC + any other byte gives 27, then the byte.
//               A lone ESC is given out as 27 by Timeout.
//   CSI         parameter and intermediate bytes (0x20-0x3F) are collected up
//               to kMaxSequence bytes (longer: the sequence is dropped); a
//               final byte (0x40-0x7E) ends it. Known sequences become
//               extended keys (0, scan code), unknown ones are dropped. Any
//               other byte breaks the sequence off.
//   SS3         ESC O + final byte: A-D, H, F as their keys, others dropped.
// A sequence that is broken off (by a foreign byte or by the timeout) is
// given out as the keys typed: 27, then its bytes as they came.
// A lone LF (not right after CR) is Enter too; 127 and 8 are Backspace (8).
#include "doorkit/keys.h"

namespace doorkit {
namespace {

constexpr size_t kMaxSequence = 16;

void PushExtended(int scan_code, std::deque<int>& keys) {
  keys.push_back(0);
  keys.push_back(scan_code);
}

// Scan code for a letter-final CSI sequence ("ESC [ A"), 0 when unknown.
int CsiLetterKey(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'K': return scan::kEnd;
    case 'V': return scan::kPgUp;
    case 'U': return scan::kPgDn;
    case '@': return scan::kIns;
    default: return 0;
  }
}

// Scan code for "ESC [ n ~", 0 when unknown.
int CsiTildeKey(std::string_view params) {
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 100) return 0;
  }
  switch (n) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    default: return 0;
  }
}

// SS3 ("ESC O A") knows the cursor keys, Home and End of the CSI letters.
int Ss3Key(unsigned char final_byte) {
  switch (final_byte) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': return CsiLetterKey(final_byte);
    default: return 0;
  }
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ms, std::deque<int>& keys) {
  for (char c : bytes) Take(static_cast<unsigned char>(c), now_ms, keys);
}

void KeyDecoder::Timeout(int64_t now_ms, int escape_timeout_ms, std::deque<int>& keys) {
  if (now_ms - pending_since_ < escape_timeout_ms) return;
  after_cr_ = false;
  if (pending_.empty()) return;
  if (pending_[0] == '\0') {
    pending_.clear();
    return;
  }
  GiveOutPending(keys);
}

void KeyDecoder::GiveOutPending(std::deque<int>& keys) {
  // Only ESC and the printable bytes of a sequence are ever held back.
  keys.push_back(27);
  for (size_t i = 1; i < pending_.size(); ++i) keys.push_back(static_cast<unsigned char>(pending_[i]));
  pending_.clear();
}

void KeyDecoder::Take(unsigned char byte, int64_t now_ms, std::deque<int>& keys) {
  if (pending_.empty()) {
    if (after_cr_) {
      after_cr_ = false;
      if (byte == '\n' || byte == 0) return;
    }
    switch (byte) {
      case '\r':
        keys.push_back(13);
        after_cr_ = true;
        pending_since_ = now_ms;
        return;
      case '\n':
        keys.push_back(13);
        return;
      case 8:
      case 127:
        keys.push_back(8);
        return;
      case 27:
      case 0:
        pending_.assign(1, static_cast<char>(byte));
        pending_since_ = now_ms;
        return;
      default:
        keys.push_back(byte);
        return;
    }
  }

  if (pending_[0] == '\0') {
    if (byte == 0) {
      pending_since_ = now_ms;
      return;
    }
    pending_.clear();
    PushExtended(byte, keys);
    return;
  }

  if (pending_.size() == 1) {  // ESC alone so far
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    if (byte == 27) {
      keys.push_back(27);
      pending_since_ = now_ms;
      return;
    }
    pending_.clear();
    keys.push_back(27);
    Take(byte, now_ms, keys);
    return;
  }

  if (pending_[1] == 'O') {
    if (byte >= 0x40 && byte <= 0x7E) {
      pending_.clear();
      if (int scan_code = Ss3Key(byte)) PushExtended(scan_code, keys);
      return;
    }
    GiveOutPending(keys);
    Take(byte, now_ms, keys);
    return;
  }

  // CSI
  if (byte >= 0x20 && byte <= 0x3F) {
    pending_.push_back(static_cast<char>(byte));
    if (pending_.size() >= kMaxSequence) pending_.clear();
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    std::string_view params = std::string_view(pending_).substr(2);
    int scan_code = byte == '~' ? CsiTildeKey(params) : CsiLetterKey(byte);
    pending_.clear();
    if (scan_code) PushExtended(scan_code, keys);
    return;
  }
  GiveOutPending(keys);
  Take(byte, now_ms, keys);
}

}  // namespace doorkit
