// A test fixture that runs each test in a fresh working directory of its
// own (the door opens its data files by bare name), with small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/work_dir.h"

namespace doorkit::testing {

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = std::make_unique<TempWorkDir>("vemo-test");
    dir_ = work_->dir();
  }
  void TearDown() override { work_.reset(); }

  static std::string ReadFile(const std::string& name) { return FileBytes(name); }
  static void WriteFile(const std::string& name, const std::string& bytes) { WriteFileBytes(name, bytes); }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  /// The directory (the working directory while the test runs).
  std::filesystem::path dir_;

 private:
  std::unique_ptr<TempWorkDir> work_;
};

}  // namespace doorkit::testing
