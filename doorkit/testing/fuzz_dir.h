// For fuzz targets that drive the door over files: a working directory of
// their own, and files written as the bytes given.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "doorkit/testing/work_dir.h"

namespace doorkit::testing {

/// Makes a fresh directory /tmp/<prefix>-XXXXXX the working directory, once
/// per process, and removes it when the process exits normally (after a
/// crash it stays, with the files that made it); false if that failed. The
/// directory is made in memory (/dev/shm) where the machine has it and
/// TMPDIR names no other place: a target writes, renames and removes files
/// thousands of times, which a disk's file system makes slow.
inline bool InOwnTempDir(const char* prefix) {
  if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
  try {
    static const TempWorkDir dir(prefix);  // gone when the process exits normally
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

inline void WriteBytes(const std::string& name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace doorkit::testing
