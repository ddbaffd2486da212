#include "doorkit/base/clock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

namespace doorkit {
namespace {

class SystemClock : public Clock {
 public:
  explicit SystemClock(int days_ahead) : days_ahead_(days_ahead) {}
  int64_t MonotonicMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  DateTime Now() override {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now) + static_cast<std::time_t>(days_ahead_) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
            tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms / 10)};
  }
  void Sleep(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

 private:
  int days_ahead_;
};

class TwisterRandom : public Random {
 public:
  void Seed(uint64_t seed) override { engine_.seed(seed); }
  int Below(int n) override {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
  }

 private:
  std::mt19937_64 engine_{std::random_device{}()};
};

}  // namespace

int DaysAhead() {
  // Test seam: the calendar some days on, so that what a later day does
  // (the time-out sweep on another weekday) can be played today. Only a
  // plain whole number of days from 0 to 366 is taken.
  const char* days = std::getenv("DOORKIT_DAYS_AHEAD");
  if (days == nullptr || *days == '\0' || std::strlen(days) > 3) return 0;
  int value = 0;
  for (const char* c = days; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
  }
  return value <= 366 ? value : 0;
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(DaysAhead()); }
std::unique_ptr<Random> MakeRandom() {
  auto random = std::make_unique<TwisterRandom>();
  // Test seam: a whole game that a test plays can be played again.
  if (const char* seed = std::getenv("DOORKIT_RANDOM_SEED")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(seed, &end, 10);
    if (end != seed && *end == '\0') random->Seed(value);
  }
  return random;
}

}  // namespace doorkit
