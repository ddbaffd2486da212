// Throw-away directories for tests, benchmarks and fuzz targets: a fresh
// directory under /tmp, removed with everything in it at the end (kept for
// a look with VEMO_KEEP_TEMP=1); TempWorkDir is the working directory too
// while it lives.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "doorkit/testing/file_bytes.h"

namespace doorkit::testing {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    dir_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (std::getenv("VEMO_KEEP_TEMP") == nullptr) std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  /// The path of `name` in the directory.
  std::string Path(std::string_view name) const { return (dir_ / name).string(); }
  /// Writes a file (bytes as given) / reads one ("" if there is none).
  void Write(std::string_view name, std::string_view bytes) const { WriteFileBytes(dir_ / name, bytes); }
  std::string Read(std::string_view name) const { return FileBytes(dir_ / name); }

 private:
  std::filesystem::path dir_;
};

class TempWorkDir : public TempDir {
 public:
  explicit TempWorkDir(const std::string& prefix) : TempDir(prefix), old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir());
  }
  ~TempWorkDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

}  // namespace doorkit::testing
