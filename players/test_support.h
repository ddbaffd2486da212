// Test helpers for the players tests: a fresh working directory per test
// and a quick way to lay down PLAYERS.DAT.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "players/player_record.h"

namespace players::testing {

/// Runs each test in a new empty working directory (the door opens its
/// data files by bare name) and goes back afterwards.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    char tmpl[] = "/tmp/players_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  static void WriteFile(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  std::filesystem::path old_;
  std::filesystem::path dir_;
};

/// A record as the door adds it, with some statistics.
inline PlayerRecord Player(int number, const std::string& name, RoleStats mrx = {},
                           RoleStats detective = {}) {
  PlayerRecord r;
  r.number = static_cast<int16_t>(number);
  r.SetName(name);
  r.mrx = mrx;
  r.detective = detective;
  return r;
}

/// Stats with only the average set (what the lists sort by).
inline RoleStats Avg(int32_t average) {
  RoleStats s;
  s.average = average;
  return s;
}

}  // namespace players::testing
