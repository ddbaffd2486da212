// Caller input: terminal bytes to keys.
//
// Keys are bytes 1-255; an extended key is 0 followed by its DOS scan code.
// CR LF, CR NUL and a lone CR are each one Enter (13). Backspace arrives as
// 8 or 127 and is given as 8. ANSI cursor and editing sequences become
// extended keys; a lone ESC becomes key 27 once the escape timeout has run
// out without the rest of a sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace doorkit {

namespace scan {
inline constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                     kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}

class KeyDecoder {
 public:
  /// Feeds bytes that arrived at time `now_ms`; decoded keys are appended to `keys`.
  void Feed(std::string_view bytes, int64_t now_ms, std::deque<int>& keys);
  /// Called when no byte came in time: a pending lone ESC (or a broken-off
  /// sequence) is given out once `now_ms` is `escape_timeout_ms` past it.
  void Timeout(int64_t now_ms, int escape_timeout_ms, std::deque<int>& keys);
  /// True while bytes of an unfinished sequence are held back.
  bool Pending() const { return !pending_.empty() || after_cr_; }
  /// Milliseconds (from the pending bytes' arrival) until Timeout would fire.
  int64_t pending_since() const { return pending_since_; }

 private:
  void Take(unsigned char byte, int64_t now_ms, std::deque<int>& keys);
  void GiveOutPending(std::deque<int>& keys);

  std::string pending_;
  int64_t pending_since_ = 0;
  bool after_cr_ = false;
};

}  // namespace doorkit
