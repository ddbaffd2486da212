// A test's own files, read and written whole: the bytes as they are, no
// lock taken. Reading goes through doorkit::ReadWholeFile (links followed,
// no size cap); a file that is not there reads as "".
#pragma once

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "doorkit/files/sharedfile.h"

namespace doorkit::testing {

/// The bytes of the file at `path`; "" where there is none.
inline std::string FileBytes(const std::filesystem::path& path) {
  return ReadWholeFile(path.string(), nullptr, std::numeric_limits<std::size_t>::max()).value_or("");
}

/// Writes `bytes` as the whole file at `path`, created or cut to them.
inline void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace doorkit::testing
