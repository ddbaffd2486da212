// The whole input path: random line bytes in bursts and silences, through
// the Door's key decoder, into EditLine on a name field, the way the door
// asks for a name. Checks: every edit ends with Enter and holds only
// allowed characters within its length; and after a pause, a name typed
// afterwards (with an umlaut in UTF-8) arrives whole, whatever came before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using doorkit::testing::DoorHarness;
  doorkit::CallInfo info = DoorHarness::DefaultInfo();
  info.minutes_left = 1440;
  doorkit::DoorTimings timings = DoorHarness::DefaultTimings();
  timings.idle_limit_ms = 24 * 60 * 60 * 1000;  // silences add up to hours at most
  DoorHarness h(info, timings);

  size_t pos = 0;
  while (pos < size) {
    // Each step: one control byte, a silence of up to 5 s or a burst of bytes.
    const uint8_t control = data[pos++];
    if (control & 0x80) {
      h.Silence((control & 0x7F) * 40);
      continue;
    }
    const size_t len = std::min<size_t>(control, size - pos);
    h.Type(std::string(reinterpret_cast<const char*>(data + pos), len));
    pos += len;
  }
  h.Silence(1000);
  h.Type("\r");
  h.Type("ab\xc3\xa4\r");

  constexpr int kLength = 20;
  const std::string allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -\x84\x94\x81\x8e\x99\x9a\xe1";
  std::string last;
  try {
    for (;;) {
      std::string text;
      if (h.door().EditLine(text, kLength, allowed, "\r", ' ') != '\r') std::abort();
      if (text.size() > kLength) std::abort();
      for (char c : text)
        if (allowed.find(c) == std::string::npos) std::abort();
      last = text;
    }
  } catch (const doorkit::CallEnded&) {
    // The script is used up: the caller has hung up.
  }
  if (last != "ab\x84") std::abort();
  return 0;
}
