// For fuzz targets that drive the door over files: a working directory of
// their own, and files written as the bytes given.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace doorkit::testing {

/// Makes a fresh directory /tmp/<prefix>-XXXXXX the working directory, once
/// per process, and removes it when the process exits normally (after a
/// crash it stays, with the files that made it); false if that failed.
inline bool InOwnTempDir(const char* prefix) {
  static std::string dir;
  static const bool done = [prefix] {
    dir = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) return false;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  return done;
}

inline void WriteBytes(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace doorkit::testing
