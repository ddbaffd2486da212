// Fuzz target: the two player lists and the best lists drawn over a player
// file and list files made of arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

#include "doorkit/door.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "players/player_lists.h"

namespace {

// A caller who presses a key whenever the door waits for one.
class PatientLine : public doorkit::Line {
 public:
  bool Send(std::string_view) override { return true; }
  bool Receive(std::string& out, int timeout_ms) override {
    if (timeout_ms != 0) out += 'x';
    return true;
  }
};

class StillClock : public doorkit::Clock {
 public:
  int64_t MonotonicMs() override { return ms_; }
  doorkit::DateTime Now() override { return {2026, 3, 14, 6, 12, 30, 0, 0}; }
  void Sleep(int ms) override { ms_ += ms; }

 private:
  int64_t ms_ = 1'000'000;
};

class ZeroRandom : public doorkit::Random {
 public:
  void Seed(uint64_t) override {}
  int Below(int) override { return 0; }
};

void Write(const char* name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool in_own_dir = [] {
    char dir[] = "/tmp/vemo-lists-fuzz-XXXXXX";
    return mkdtemp(dir) != nullptr && chdir(dir) == 0;
  }();
  if (!in_own_dir) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Write(players::kPlayerFileName, bytes);
  Write(players::kMysListName, bytes.substr(0, size / 2));
  Write(players::kDetListName, bytes.substr(size / 2));

  StillClock clock;
  ZeroRandom random;
  doorkit::Door door(std::make_unique<PatientLine>(), clock, random, doorkit::CallInfo{});
  players::PlayerSession session;
  session.caller_name = "Hans Meier";
  session.position = static_cast<int>(size % 7);
  players::ShowMysList(door, session);
  players::ShowDetList(door, session);
  players::ShowBestLists(door);
  if (door.Row() < 1 || door.Row() > 25 || door.Column() < 1 || door.Column() > 80) std::abort();
  return 0;
}
