/*
 * Runs a Door inside the test process, with time, chance and the caller all under the test's
 * control. The test queues steps on a script that the harness and the line share. Each time the
 * door waits for input, the line plays the front step, and a silence moves the fake clock instead
 * of sleeping. What the door sends collects in the same shared state, while observers record its
 * frames and raw writes. Steps must therefore be queued before the door call that is to use them.
 */
#include "doorkit/testing/fakes.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "doorkit/testing/file_bytes.h"

namespace doorkit::testing {

DateTime FakeClock::Now() { return now_; }

// Milliseconds short of a whole second are carried over: two calls with 700 move the calendar by
// one second and leave 400 in carry_ms_.
void FakeClock::Advance(int64_t ms) {
  if (ms <= 0) return;
  ms_ += ms;
  slept_ += ms;
  carry_ms_ += ms;
  int64_t secs = carry_ms_ / 1000;
  carry_ms_ %= 1000;
  if (secs == 0) return;
  std::tm tm{};
  tm.tm_year = now_.year - 1900;
  tm.tm_mon = now_.month - 1;
  tm.tm_mday = now_.day;
  tm.tm_hour = now_.hour;
  tm.tm_min = now_.minute;
  // May go past 59; timegm carries it into minutes, hours and days and works in UTC, so the
  // machine's time zone plays no part.
  tm.tm_sec = now_.second + static_cast<int>(secs);
  tm.tm_isdst = 0;
  timegm(&tm);  // normalises the fields
  now_.year = tm.tm_year + 1900;
  now_.month = tm.tm_mon + 1;
  now_.day = tm.tm_mday;
  now_.weekday = tm.tm_wday;
  now_.hour = tm.tm_hour;
  now_.minute = tm.tm_min;
  now_.second = tm.tm_sec;
}

// A non-positive n returns before a value is taken, so the queue stays as it was.
int FakeRandom::Below(int n) {
  if (n <= 0) return 0;
  if (values_.empty()) return 0;
  int v = values_.front();
  values_.pop_front();
  // The second modulo brings negative values into 0..n-1: -1 with n = 6 gives -1, then 5.
  return ((v % n) + n) % n;
}

ScriptedLine::ScriptedLine(std::shared_ptr<Shared> shared, FakeClock* clock, bool local)
    : shared_(std::move(shared)), clock_(clock), local_(local) {}

bool ScriptedLine::Send(std::string_view bytes) {
  if (shared_->hung_up) return false;
  shared_->sent.append(bytes);
  return true;
}

// True with nothing added to `out` means that no key came in time; false means the line is gone,
// and it stays gone.
bool ScriptedLine::Receive(std::string& out, int timeout_ms) {
  auto& script = shared_->script;
  if (shared_->hung_up) return false;
  if (timeout_ms == 0) {
    // A poll looks at the front step only, so type-ahead queued behind a silence or a Type() burst
    // stays hidden until that step is used up.
    if (!script.empty() && script.front().kind == Shared::Step::kTypeAhead) {
      out += script.front().bytes;
      script.pop_front();
    }
    return true;
  }
  if (script.empty()) {
    shared_->hung_up = true;
    return false;
  }
  auto& step = script.front();
  switch (step.kind) {
    case Shared::Step::kKeys:
    case Shared::Step::kTypeAhead:
      out += step.bytes;
      script.pop_front();
      return true;
    case Shared::Step::kSilence: {
      // A long silence is spread over several waits: 5000 ms against a timeout of 2000 advances
      // the clock by 2000, 2000 and 1000. A negative timeout takes all that is left at once.
      int64_t wait = timeout_ms < 0 ? step.ms : std::min<int64_t>(timeout_ms, step.ms);
      if (clock_) clock_->Advance(wait);
      step.ms -= wait;
      if (step.ms <= 0) script.pop_front();
      return true;
    }
    case Shared::Step::kHangUp:
      script.pop_front();
      shared_->hung_up = true;
      return false;
  }
  return true;
}

DoorHarness::DoorHarness(CallInfo info, DoorTimings timings)
    : shared_(std::make_shared<ScriptedLine::Shared>()) {
  // The kit's log goes to a file of the harness's own, outside the test's
  // working directory.
  if (info.log_path.empty()) {
    static int count = 0;
    log_path_ = (std::filesystem::temp_directory_path() /
                 ("vemo-harness-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".log"))
                    .string();
    // An earlier process with the same pid may have left a log of this name.
    std::filesystem::remove(log_path_);
    // log_path_ stays empty when the test gave a path of its own, so the destructor deletes only a
    // log the harness named.
    info.log_path = log_path_;
  }
  door_ = std::make_unique<Door>(std::make_unique<ScriptedLine>(shared_, &clock_), clock_, random_,
                                 std::move(info), timings);
  door_->SetFrameObserver([this](const Screen& shown) { frames_.push_back(shown); });
  door_->SetWriteObserver([this](std::string_view bytes) { written_.append(bytes); });
}

DoorHarness::~DoorHarness() {
  // Both observers capture `this`; once they are detached, nothing the door does during its own
  // destruction is recorded.
  door_->SetFrameObserver(nullptr);
  door_->SetWriteObserver(nullptr);
  if (!log_path_.empty()) std::filesystem::remove(log_path_);
}

namespace {

// Read row after row, so that a text the end of a row wraps is found too.
bool ShowsText(const Screen& screen, std::string_view text) {
  std::string all;
  for (int row = 1; row <= Screen::kRows; ++row) all += screen.RowText(row);
  return all.find(text) != std::string::npos;
}

}  // namespace

// Counts appearances, not frames: if the text is in frames 1, 2 and 4, nth = 1 gives 1 and nth = 2
// gives 4.
int DoorHarness::FrameWith(std::string_view cp437_text, int nth) const {
  bool before = false;
  for (size_t i = 0; i < frames_.size(); ++i) {
    const bool now = ShowsText(frames_[i], cp437_text);
    if (now && !before && --nth <= 0) return static_cast<int>(i);
    before = now;
  }
  return -1;
}

Screen DoorHarness::When(std::string_view cp437_text, int nth) const {
  const int i = FrameWith(cp437_text, nth);
  return i < 0 ? Screen() : frames_[static_cast<size_t>(i)];
}

std::string DoorHarness::Log() const { return FileBytes(door_->info().log_path); }

void DoorHarness::Type(std::string keys) {
  shared_->script.push_back({ScriptedLine::Shared::Step::kKeys, std::move(keys), 0});
}
void DoorHarness::TypeAhead(std::string keys) {
  shared_->script.push_back({ScriptedLine::Shared::Step::kTypeAhead, std::move(keys), 0});
}
void DoorHarness::Silence(int64_t ms) {
  shared_->script.push_back({ScriptedLine::Shared::Step::kSilence, {}, ms});
}
void DoorHarness::HangUp() { shared_->script.push_back({ScriptedLine::Shared::Step::kHangUp, {}, 0}); }

std::string DoorHarness::TakeSent() {
  // Flushed first, so that output the door still holds back is part of the result.
  door_->Flush();
  std::string s = shared_->sent.substr(taken_);
  taken_ = shared_->sent.size();
  return s;
}

CallInfo DoorHarness::DefaultInfo() {
  CallInfo info;
  info.node = 1;
  info.ansi = true;
  info.caller_name = "Hans Meier";
  info.bbs_name = "Test BBS";
  info.program_dir = "./";
  return info;
}

DoorTimings DoorHarness::DefaultTimings() { return DoorTimings{}; }

}  // namespace doorkit::testing
