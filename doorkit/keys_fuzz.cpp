// Caller bytes in random chunks at random times: every key is a byte value,
// and after a final timeout nothing is held back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "doorkit/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  doorkit::KeyDecoder decoder;
  std::deque<int> keys;
  int64_t now = 0;
  size_t pos = 0;
  while (pos < size) {
    // Each chunk: one control byte (length and time step), then the bytes.
    const uint8_t control = data[pos++];
    const size_t len = std::min<size_t>(control & 0x0F, size - pos);
    now += (control >> 4) * 20;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + pos), len), now, keys);
    pos += len;
    if (control & 0x80) decoder.Timeout(now, 150, keys);
  }
  decoder.Timeout(now + 150, 150, keys);
  if (decoder.Pending()) std::abort();
  for (int k : keys) {
    if (k < 0 || k > 255) std::abort();
  }
  return 0;
}
