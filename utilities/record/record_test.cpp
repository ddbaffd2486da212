// The averages the player editor shows.
#include "utilities/record/record.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace record {
namespace {

TEST(Average, DropsTheFractionTowardsZeroAndStaysInRange) {
  const struct {
    int32_t total, games, average;
  } cases[] = {{500, 0, 0}, {-10, 3, -3}, {10, 3, 3}, {199, 3, 66}, {INT32_MIN, -1, INT32_MAX}, {-7, -2, 3}};
  for (const auto& c : cases) EXPECT_EQ(Average(c.total, c.games), c.average) << c.total << "/" << c.games;
}

}  // namespace
}  // namespace record
