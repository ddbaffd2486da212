// The system clock's calendar seam: a later day played today.
#include "doorkit/base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace doorkit {
namespace {

// Days since 1970 of a calendar date (the proleptic Gregorian calendar).
long DayNumber(const DateTime& d) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = 12;
  return static_cast<long>(timegm(&tm) / 86400);
}

TEST(SystemClock, DaysAheadMovesTheCalendarByWholeDaysAndTakesNothingElse) {
  const struct {
    const char* value;
    int days;
  } cases[] = {{"0", 0}, {"3", 3}, {"6", 6}, {"366", 366}, {"367", 0}, {"-1", 0}, {"2x", 0}, {"", 0}, {"0003", 0}};
  setenv("TZ", "UTC", 1);  // no summer time to move the hour
  tzset();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    for (;;) {
      unsetenv("DOORKIT_DAYS_AHEAD");
      const DateTime real = MakeSystemClock()->Now();
      setenv("DOORKIT_DAYS_AHEAD", c.value, 1);
      const DateTime shifted = MakeSystemClock()->Now();
      unsetenv("DOORKIT_DAYS_AHEAD");
      const DateTime after = MakeSystemClock()->Now();
      if (after.minute != real.minute || after.hour != real.hour) continue;  // a minute passed: read again
      EXPECT_EQ(DayNumber(shifted) - DayNumber(real), c.days);
      EXPECT_EQ(shifted.weekday, (real.weekday + c.days) % 7);
      EXPECT_EQ(shifted.hour * 60 + shifted.minute, real.hour * 60 + real.minute);
      break;
    }
  }
  unsetenv("DOORKIT_DAYS_AHEAD");
}

}  // namespace
}  // namespace doorkit
