// The mount table's lines, whatever they hold, and a GlusterFS client's
// command line and translators (its .meta files) or an NFS mount's options.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doorkit/files/filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view table(reinterpret_cast<const char*>(data), size);
  for (unsigned long long device : {0ull, 2049ull, 64ull})
    (void)doorkit::FindMount(table, device).Describe();
  for (const char* type : {"fuse.glusterfs", "nfs4"})
    (void)doorkit::StaleCachesOf(doorkit::ClassifyMount(type, "server:/vemo", table), table, table);
  return 0;
}
