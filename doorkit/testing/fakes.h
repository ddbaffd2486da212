// Test doubles for the kit's seams: a clock that moves only when told, a
// random source that plays back numbers, and a caller's line run from a
// script.
#pragma once

#include <algorithm>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/base/clock.h"
#include "doorkit/kit/door.h"
#include "doorkit/line/line.h"

namespace doorkit::testing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime now = {2026, 3, 14, 6, 12, 30, 0, 0}) : now_(now) {}
  int64_t MonotonicMs() override { return ms_; }
  DateTime Now() override;
  void Sleep(int ms) override { Advance(ms); }
  /// Moves time on; the calendar follows (whole seconds).
  void Advance(int64_t ms);
  void Set(const DateTime& now) { now_ = now; carry_ms_ = 0; }
  int64_t slept_ms() const { return slept_; }

 private:
  int64_t ms_ = 1'000'000;
  int64_t carry_ms_ = 0;
  int64_t slept_ = 0;
  DateTime now_;
};

/// Plays back the given numbers (each taken modulo n), then 0s.
class FakeRandom : public Random {
 public:
  explicit FakeRandom(std::vector<int> values = {}) : values_(values.begin(), values.end()) {}
  void Seed(uint64_t seed) override { last_seed_ = seed; }
  int Below(int n) override;
  void Push(int v) { values_.push_back(v); }
  uint64_t last_seed() const { return last_seed_; }

 private:
  std::deque<int> values_;
  uint64_t last_seed_ = 0;
};

/// The caller's side of a scripted call.
///
/// Each Type() is one burst of keys, given to the door the next time it
/// waits for input (a Receive with a non-zero timeout); a zero-timeout poll
/// sees only bursts typed with TypeAhead(). Silence(ms) makes the caller
/// idle that long at his next wait. When the script is used up the caller
/// hangs up, so a test never waits forever.
class ScriptedLine : public Line {
 public:
  struct Shared;  // the script and the captured output, kept by the test
  explicit ScriptedLine(std::shared_ptr<Shared> shared, FakeClock* clock, bool local = false);
  bool Send(std::string_view bytes) override;
  bool Receive(std::string& out, int timeout_ms) override;
  bool IsLocal() const override { return local_; }

 private:
  std::shared_ptr<Shared> shared_;
  FakeClock* clock_;
  bool local_;
};

struct ScriptedLine::Shared {
  struct Step {
    enum Kind { kKeys, kTypeAhead, kSilence, kHangUp } kind;
    std::string bytes;
    int64_t ms = 0;
  };
  std::deque<Step> script;
  std::string sent;      // every byte the door sent
  bool hung_up = false;
};

/// A script from fuzz input: from byte `pos` on, a byte with bit 7 set is a
/// silence of (its low bits) x 10 ms, any other byte n is followed by n
/// bytes the caller types at once.
inline std::shared_ptr<ScriptedLine::Shared> ScriptFromBytes(const uint8_t* data, size_t size, size_t pos) {
  auto shared = std::make_shared<ScriptedLine::Shared>();
  while (pos < size) {
    const uint8_t control = data[pos++];
    if (control & 0x80) {
      shared->script.push_back({ScriptedLine::Shared::Step::kSilence, {}, (control & 0x7F) * 10});
      continue;
    }
    const size_t len = std::min<size_t>(control, size - pos);
    shared->script.push_back(
        {ScriptedLine::Shared::Step::kKeys, std::string(reinterpret_cast<const char*>(data) + pos, len), 0});
    pos += len;
  }
  return shared;
}

/// A Door on a scripted line with a fake clock: the in-process harness.
///
///     DoorHarness h;
///     h.Type("1");
///     h.door().GetKeyFrom("12");
///     EXPECT_EQ(h.screen().Text(22, 11, 5), "Spiel");
///
/// The door's screen is what the caller sees once it is flushed; frames()
/// keeps the caller's screen after every flush, for what stood there only
/// for a while.
class DoorHarness {
 public:
  explicit DoorHarness(CallInfo info = DefaultInfo(), DoorTimings timings = DefaultTimings());
  ~DoorHarness();

  Door& door() { return *door_; }
  const Screen& screen() const { return door_->screen(); }
  FakeClock& clock() { return clock_; }
  FakeRandom& random() { return random_; }

  void Type(std::string keys);
  void TypeAhead(std::string keys);
  void Silence(int64_t ms);
  void HangUp();
  /// Bytes the door sent since the last call of TakeSent().
  std::string TakeSent();
  const std::string& sent() const { return shared_->sent; }
  /// Every byte the door wrote on its screen: what a caller gets to whom
  /// each byte goes as it is written (the codes of the screen files and of
  /// the door's texts, including what a later write covers before a flush).
  const std::string& written() const { return written_; }
  /// The caller's screen after each flush that sent something, in order.
  const std::vector<Screen>& frames() const { return frames_; }
  /// The index of the frame in which `cp437_text` came onto the caller's
  /// screen (read row after row) for the `nth` time, not shown in the frame
  /// before; -1 if it never did.
  int FrameWith(std::string_view cp437_text, int nth = 1) const;
  /// That frame; a blank screen if there is none.
  Screen When(std::string_view cp437_text, int nth = 1) const;
  /// Some frame showed `cp437_text`.
  bool Showed(std::string_view cp437_text) const { return FrameWith(cp437_text) >= 0; }
  /// What the door wrote to the kit's log.
  std::string Log() const;

  static CallInfo DefaultInfo();
  static DoorTimings DefaultTimings();

 private:
  FakeClock clock_;
  FakeRandom random_;
  std::shared_ptr<ScriptedLine::Shared> shared_;
  std::vector<Screen> frames_;
  std::string written_;
  std::unique_ptr<Door> door_;
  size_t taken_ = 0;
  std::string log_path_;
};

}  // namespace doorkit::testing
