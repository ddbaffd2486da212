// For fuzz targets that drive the door over files: a working directory of
// their own, and files written as the bytes given.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace doorkit::testing {

/// Makes a fresh directory /tmp/<prefix>-XXXXXX the working directory, once
/// per process; false if that failed.
inline bool InOwnTempDir(const char* prefix) {
  static const bool done = [prefix] {
    std::string dir = std::string("/tmp/") + prefix + "-XXXXXX";
    return mkdtemp(dir.data()) != nullptr && chdir(dir.c_str()) == 0;
  }();
  return done;
}

inline void WriteBytes(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace doorkit::testing
