// Fuzz target: the door's own reading of the drop file (DORINFO layout) and
// the caller's name made from it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontend/call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const frontend::DropFileValues v =
      frontend::ParseDoorDropFile(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string* line : {&v.bbs_name, &v.sysop_first, &v.sysop_last, &v.comm_port, &v.line_speed,
                                  &v.first_name, &v.last_name, &v.town})
    if (line->size() > 255 || line->find('\n') != std::string::npos) std::abort();
  if (v.network_type < 0 || v.network_type > 255 || v.graphics < 0 || v.graphics > 255) std::abort();
  const std::string name = frontend::MakeCallerName(v.first_name, v.last_name);
  if (name.size() > 24) std::abort();
  // The blank between the halves is the door's: a missing half takes none.
  if (v.last_name.empty() && name != v.first_name.substr(0, 24)) std::abort();
  if (v.first_name.empty() && name != v.last_name.substr(0, 24)) std::abort();
  return 0;
}
