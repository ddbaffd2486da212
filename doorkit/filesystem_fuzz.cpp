// The mount table's lines, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  // Device 2049 is "8:1" and 64 is "0:64" in a table, so an input can reach the match and
  // Describe().
  for (unsigned long long device : {0ull, 2049ull, 64ull})
    (void)doorkit::FindMount(table, device).Describe();
  return 0;
}
