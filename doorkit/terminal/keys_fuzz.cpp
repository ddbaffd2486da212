// Caller bytes in random chunks at random times. Checks: every key is a byte
// value and every 0 is followed by a scan code; where the bytes are cut makes
// no difference; an Enter gets through at once whatever came before; after
// the timeout nothing is held back and the next key arrives as typed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "doorkit/terminal/keys.h"

namespace {

void CheckKeys(const std::deque<int>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] < 0 || keys[i] > 255) std::abort();
    if (keys[i] == 0) {
      if (i + 1 >= keys.size() || keys[i + 1] == 0) std::abort();
      ++i;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  doorkit::KeyDecoder timed;   // chunks at their times, with timeouts
  doorkit::KeyDecoder chunked; // the same chunks, no timeouts
  std::deque<int> timed_keys, chunked_keys;
  std::string all;
  int64_t now = 0;
  size_t pos = 0;
  while (pos < size) {
    // Each chunk: one control byte (length, time step, timeout), then the bytes.
    const uint8_t control = data[pos++];
    const size_t len = std::min<size_t>(control & 0x0F, size - pos);
    now += ((control >> 4) & 7) * 20;
    const std::string_view chunk(reinterpret_cast<const char*>(data + pos), len);
    timed.Feed(chunk, now, timed_keys);
    chunked.Feed(chunk, now, chunked_keys);
    all.append(chunk);
    pos += len;
    if (control & 0x80) timed.Timeout(now, timed_keys);
  }
  CheckKeys(timed_keys);

  doorkit::KeyDecoder whole;
  std::deque<int> whole_keys;
  whole.Feed(all, 0, whole_keys);
  if (whole_keys != chunked_keys || whole.Pending() != chunked.Pending()) std::abort();

  timed.Feed("\r", now, timed_keys);
  if (timed_keys.empty() || timed_keys.back() != 13) std::abort();
  timed.Timeout(now + 1000, timed_keys);
  if (timed.Pending()) std::abort();
  const size_t before = timed_keys.size();
  timed.Feed("x", now + 1000, timed_keys);
  if (timed_keys.size() != before + 1 || timed_keys.back() != 'x') std::abort();
  CheckKeys(timed_keys);
  return 0;
}
