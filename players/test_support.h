// Test helpers for the players tests: a fresh working directory per test
// and a quick way to lay down PLAYERS.DAT.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/testing/in_temp_dir.h"
#include "players/player_record.h"

namespace players::testing {

/// Runs each test in a new empty working directory (the door opens its
/// data files by bare name) and goes back afterwards.
using doorkit::testing::InTempDir;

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
