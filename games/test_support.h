// Test support for the game store's tests: a fresh working directory per
// test, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "doorkit/testing/in_temp_dir.h"
#include "doorkit/files/sharedfile.h"
#include "games/gamerecord.h"

namespace games::testing {

/// Runs each test in a new empty directory and goes back afterwards.
using doorkit::testing::InTempDir;

/// A slot with the given name and move number.
inline GameSlot MakeSlot(int number, std::string name, int move = 0) {
  GameSlot s;
  s.slot = static_cast<uint8_t>(number);
  s.name = std::move(name);
  s.move = static_cast<int8_t>(move);
  s.town = static_cast<uint8_t>(number * 10);
  s.tickets = {4, 9, 12, 0};
  return s;
}

/// Writes a game: GAMEnnnn.DAT with the given names (slot k gets
/// names[k-1]) and move numbers (one for all, or per slot), and its three
/// companions with their first lines.
inline void WriteGame(int number, const std::vector<std::string>& names, std::vector<int> moves = {0}) {
  const GameFiles files = FilesOf(number);
  std::ofstream(files.log, std::ios::binary) << "Fahrtenbuch\r\n";
  std::ofstream(files.msg, std::ios::binary) << "Messagebuch\r\n";
  std::ofstream(files.tim, std::ios::binary) << " ";
  std::string bytes;
  for (std::size_t k = 0; k < names.size(); ++k) {
    int move = moves.size() == 1 ? moves[0] : moves[k];
    auto b = PackSlot(MakeSlot(static_cast<int>(k + 1), names[k], move));
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  std::ofstream(FilesOf(number).dat, std::ios::binary) << bytes;
}

/// While it lives, every ReadSharedFile of `name` fails with `err` (as a
/// network file system's EIO or ESTALE would); other files read as they are.
class FailReadsOf {
 public:
  FailReadsOf(std::string name, int err) {
    Name() = std::move(name);
    Err() = err;
    doorkit::SetReadFailureForTesting([](const std::string& path) { return path == Name() ? Err() : 0; });
  }
  ~FailReadsOf() { doorkit::SetReadFailureForTesting(nullptr); }
  FailReadsOf(const FailReadsOf&) = delete;
  FailReadsOf& operator=(const FailReadsOf&) = delete;

 private:
  static std::string& Name() {
    static std::string name;
    return name;
  }
  static int& Err() {
    static int err = 0;
    return err;
  }
};

}  // namespace games::testing
