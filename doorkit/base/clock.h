// Time and chance as seams: the real ones run the door, tests set fixed ones.
#pragma once

#include <cstdint>
#include <memory>

namespace doorkit {

/// A local calendar date and clock time as the DOS services gave them.
struct DateTime {
  int year = 1980;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int weekday = 2; // 0 Sunday .. 6 Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  /// Milliseconds on a clock that never goes back.
  virtual int64_t MonotonicMs() = 0;
  /// The local date and time.
  virtual DateTime Now() = 0;
  /// Waits `ms` milliseconds (a test clock only moves its time on).
  virtual void Sleep(int ms) = 0;
};

class Random {
 public:
  virtual ~Random() = default;
  /// Seeds the generator (from the clock, where the door says so).
  virtual void Seed(uint64_t seed) = 0;
  /// A uniform whole number from 0 to n - 1; 0 for n <= 0.
  virtual int Below(int n) = 0;
};

/// The system clock; its calendar DOORKIT_DAYS_AHEAD days on where that
/// holds a whole number of days from 0 to 366 (a test seam: a later
/// weekday's work played today).
std::unique_ptr<Clock> MakeSystemClock();
/// A Mersenne-twister source, seeded from the system; from the number in
/// DOORKIT_RANDOM_SEED when that is set (a test seam: the same seed, the
/// same draws).
std::unique_ptr<Random> MakeRandom();

}  // namespace doorkit
