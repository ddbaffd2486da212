// Fuzzes the screen-source reader and both encoders.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screens/picture.h"

// Feeds arbitrary bytes to ParseSource and runs both encoders on what parses; only SourceError
// counts as a normal refusal, so another exception escapes as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    screens::Picture p = screens::ParseSource(text);
    (void)screens::EncodeAnsi(p);
    (void)screens::EncodeAvatar(p);
  } catch (const screens::SourceError&) {
  }
  return 0;
}
