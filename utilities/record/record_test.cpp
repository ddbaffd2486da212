// The averages the player editor shows, and its paging in-process.
#include "utilities/record/record.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "doorkit/testing/fakes.h"
#include "doorkit/testing/in_temp_dir.h"
#include "players/player_file.h"
#include "players/test_support.h"

namespace record {
namespace {

// The cases pin the edges: -10 / 3 gives -3 and not -4, -7 / -2 gives 3, and 500 over no games
// gives 0. INT32_MIN / -1 would be 2147483648, one more than fits, and is held at INT32_MAX.
TEST(Average, DropsTheFractionTowardsZeroAndStaysInRange) {
  const struct {
    int32_t total, games, average;
  } cases[] = {{500, 0, 0}, {-10, 3, -3}, {10, 3, 3}, {199, 3, 66}, {INT32_MIN, -1, INT32_MAX}, {-7, -2, 3}};
  for (const auto& c : cases) EXPECT_EQ(Average(c.total, c.games), c.average) << c.total << "/" << c.games;
}

// A double press at the last page break: the second Enter comes a moment
// after the first, when the prompt stands, and is no answer to it.
class PlayerEditorInProcess : public doorkit::testing::InTempDir {};

TEST_F(PlayerEditorInProcess, AnEnterPressedTwiceAtAPageBreakDoesNotEndIt) {
  std::vector<players::PlayerRecord> players;
  for (int i = 1; i <= 25; ++i) players.push_back(players::testing::Player(i, "SPIELER " + std::to_string(i)));
  WriteFile(players::kPlayerFileName, players::SerializePlayerFile(players));
  for (const int apart_ms : {10, 100, 450}) {
    SCOPED_TRACE(apart_ms);
    doorkit::testing::DoorHarness h;
    h.Type("\r");
    h.Silence(apart_ms);
    h.Type("\r");
    h.Type("0\r");
    RunPlayerEditor(h.door());
    // The position typed after the double press ended it, not the Enter.
    EXPECT_TRUE(h.Showed("Spieler Nr. : 0"));
    EXPECT_TRUE(h.Showed("Utility VEMORECORD beendet"));
  }
}

}  // namespace
}  // namespace record
