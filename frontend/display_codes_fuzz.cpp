// Fuzz target: the display codes on arbitrary text, cut into several Writes,
// on a door whose caller never types (a wait for Enter ends the call).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "doorkit/door.h"
#include "doorkit/errors.h"
#include "frontend/display_codes.h"

namespace {

class SilentLine : public doorkit::Line {
 public:
  bool Send(std::string_view) override { return true; }
  bool Receive(std::string&, int timeout_ms) override { return timeout_ms == 0; }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  StillClock clock;
  ZeroRandom random;
  doorkit::CallInfo info;
  info.ansi = (data[0] & 1) != 0;
  info.caller_name = "Hans Meier";
  info.bbs_name = "Test BBS";
  doorkit::Door door(std::make_unique<SilentLine>(), clock, random, info);
  if (data[0] & 2) door.UseAvatar(true);
  frontend::DisplayCodes codes;
  door.SetTextFilter(&codes);
  // The first byte's high bits pick the piece length; 0 writes it all at once.
  size_t piece = data[0] >> 2;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    while (!text.empty()) {
      size_t n = piece == 0 ? text.size() : std::min(piece, text.size());
      door.Write(text.substr(0, n));
      text.remove_prefix(n);
      if (codes.buffer().size() > 10) std::abort();
      if (door.Column() < 1 || door.Column() > 81 || door.Row() < 1 || door.Row() > 25) std::abort();
    }
  } catch (const doorkit::CallEnded&) {
  }
  return 0;
}
