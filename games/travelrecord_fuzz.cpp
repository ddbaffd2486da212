// Feeds arbitrary text to the travel-record reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "games/gamerecord.h"

// A broken rule ends in a trap, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto blocks = games::ParseTravelRecord(text);
  if (size == 0 && !blocks.empty()) __builtin_trap();
  // Each block must use up at least one byte, so 3 bytes give at most 3 blocks.
  if (blocks.size() > size) __builtin_trap();
  for (const auto& block : blocks)
    for (const auto& line : block)
      if (line.size() > 255 || line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  return 0;
}
