// Drop files of both kinds from random bytes: values stay in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doorkit/kit/dropfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  for (auto kind : {doorkit::KitDropFile::Kind::kDorinfo, doorkit::KitDropFile::Kind::kDoor32}) {
    doorkit::KitDropFile d = doorkit::ParseKitDropFile(contents, kind);
    if (d.minutes_left < 1 || d.minutes_left > 1440 || d.node < 0) std::abort();
    // Avatar is set for emulation 2 and 4 alone, and both are at least 1, so it can't come without
    // ANSI.
    if (d.avatar && !d.ansi) std::abort();
    // A joined name adds one blank, but the two lines it comes from had at least a line end
    // between them, so it still fits within the input size.
    if (d.caller_name.size() > size || d.bbs_name.size() > size) std::abort();
    if (const int misfit = doorkit::DropFileMisfit(contents, kind); misfit < 0 || misfit > 13) std::abort();
  }
  doorkit::DropFileKindFromName(contents);
  return 0;
}
