// The editor's save: one slot merged into a game record, a damaged record
// written back whole.
#include "utilities/edit/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "utilities/edit/test_slots.h"

namespace edit {
namespace {

using games::GameSlot;
using testing::Bytes;
using testing::kThreePlayers;
using testing::Player;
using testing::SlotOf;

// ---- the save's merge ---------------------------------------------------------

TEST(WithSlot, ReplacesOneRecordAndNeverPadsToSix) {
  const std::string three = Bytes(kThreePlayers);
  const GameSlot edited = Player(0, "NEU", 40);  // written with the number of its place
  struct Case {
    std::string record;
    int slot;
    size_t records;
  };
  const Case cases[] = {
      {three, 2, 3},                        // inside: the count stays
      {three, 4, 4},                        // the next free slot
      {three, 6, 6},                        // beyond: cleared slots 4 and 5 between
      {three + std::string(10, 'x'), 1, 3},  // a torn tail is no record
      {"", 1, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.slot);
    const std::string out = WithSlot(test.record, test.slot, edited);
    ASSERT_EQ(out.size(), test.records * games::kSlotSize);
    for (size_t k = 1; k <= test.records; ++k) {
      const GameSlot slot = SlotOf(out, static_cast<int>(k));
      EXPECT_EQ(slot.slot, k);
      if (static_cast<int>(k) == test.slot) EXPECT_EQ(slot.name, "NEU");
      else if (k <= test.record.size() / games::kSlotSize) EXPECT_EQ(SlotRecord(out, static_cast<int>(k)), SlotRecord(test.record, static_cast<int>(k)));
      else EXPECT_EQ(slot.name, "");
    }
    EXPECT_TRUE(games::IsWholeGameRecord(out));
  }
}

TEST(WrittenBackWhole, NumbersTheFirstSixAndCutsTheRest) {
  const std::vector<GameSlot> three = {Player(1, "Otto Wal", 11), Player(2, "Eva Hai", 14), Player(3, "Uwe Ast", 17)};
  const std::string whole = Bytes(three);
  std::string misnumbered = whole;
  misnumbered[68] = 9;
  std::string long_name = whole;
  long_name[35] = 30;  // slot 2's length byte
  std::string long_name_cut = whole;
  long_name_cut[35] = 7;  // "Eva Hai": the name ends at its first NUL
  std::string full_name = Bytes({Player(1, "OTTO WALDEMAR VON DER AUE", 11)});  // 24 characters, cut from 25
  std::string full_name_long = full_name;
  full_name_long[1] = 30;
  std::string seven;
  for (int k = 1; k <= 7; ++k) seven += Bytes({Player(k, "P" + std::to_string(k), 10 + k)});
  const std::pair<std::string, std::string> cases[] = {
      {whole, whole},                      // a whole record stays byte for byte
      {misnumbered, whole},
      {whole + "xyz", whole},
      {long_name, long_name_cut},
      {full_name_long, full_name},
      {seven, seven.substr(0, 6 * games::kSlotSize)},
      {"torn", ""},
  };
  for (const auto& [record, expected] : cases) {
    SCOPED_TRACE(record.size());
    const std::string out = WrittenBackWhole(record);
    EXPECT_EQ(out, expected);
    if (!out.empty()) {
      EXPECT_TRUE(games::IsWholeGameRecord(out));
    }
  }
}

}  // namespace
}  // namespace edit
