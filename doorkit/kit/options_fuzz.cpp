// The kit's start options from random arguments (split at NUL bytes):
// either an error that says why, or values in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/kit/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"vemofang"};
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(arg);
  const doorkit::KitOptions o = doorkit::ParseKitOptions(args);
  if (o.error.empty()) {
    if (o.node < 0 || o.node > 255 || o.socket < -1) std::abort();
    if (o.drop_file.size() > size) std::abort();
  }
  return 0;
}
