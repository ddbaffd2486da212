// PLAYERS.DAT records byte by byte.
#include "players/player_record.h"

#include <gtest/gtest.h>

namespace players {
namespace {

// Pins the record format down to single bytes, because existing files depend on it. Packed records
// are compared at literal offsets rather than through the code's own constants, so a shifted field
// cannot go unnoticed. The other tests start from raw bytes and check that reading and packing
// again loses nothing, odd length bytes included, and that only whole records count.
TEST(PlayerRecordTest, FieldsSitAtTheirOffsetsLittleEndian) {
  PlayerRecord r;
  r.number = 258;
  r.SetName("Hans Meier");
  r.mrx = {1, -300, 500, -700, -3};
  r.detective = {2, 70000, 3, 4, -1};
  std::string b = PackPlayerRecord(r);
  ASSERT_EQ(b.size(), kPlayerRecordSize);
  EXPECT_EQ(b.substr(0, 2), std::string("\x02\x01", 2));
  EXPECT_EQ(b[2], 10);
  EXPECT_EQ(b.substr(3, 10), "Hans Meier");
  EXPECT_EQ(b.substr(13, 14), std::string(14, '\0'));  // zero behind the name
  EXPECT_EQ(b.substr(27, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(b.substr(31, 4), std::string("\xD4\xFE\xFF\xFF", 4));  // -300
  EXPECT_EQ(b.substr(43, 4), std::string("\xFD\xFF\xFF\xFF", 4));  // -3
  EXPECT_EQ(b.substr(51, 4), std::string("\x70\x11\x01\x00", 4));  // 70000
  EXPECT_EQ(b.substr(63, 4), std::string("\xFF\xFF\xFF\xFF", 4));
  EXPECT_EQ(UnpackPlayerRecord(b), r);
}

TEST(PlayerRecordTest, BytesBehindTheNameSurviveARewrite) {
  std::string b(kPlayerRecordSize, '\0');
  b[0] = 7;
  b[2] = 3;
  for (int i = 3; i < 27; ++i) b[i] = static_cast<char>('a' + i);
  // The length byte is 3 and the bytes from offset 3 on are d, e, f, g and so forth, so "def" is
  // the name and the rest is leftover that must survive.
  PlayerRecord r = UnpackPlayerRecord(b);
  EXPECT_EQ(r.Name(), "def");
  EXPECT_EQ(PackPlayerRecord(r), b);
}

TEST(PlayerRecordTest, OversizedLengthByteIsCappedForReaders) {
  std::string b(kPlayerRecordSize, 'x');
  b[2] = static_cast<char>(200);
  EXPECT_EQ(UnpackPlayerRecord(b).Name(), std::string(24, 'x'));
  EXPECT_EQ(PackPlayerRecord(UnpackPlayerRecord(b)), b);
}

TEST(PlayerRecordTest, TrailingPartialRecordIsNoRecord) {
  PlayerRecord a, b;
  a.SetName("A");
  b.SetName("B");
  std::string data = SerializePlayerFile({a, b});
  EXPECT_EQ(ParsePlayerFile(data).size(), 2u);
  EXPECT_EQ(ParsePlayerFile(data + "junk").size(), 2u);
  // 100 bytes hold one record of 67 and 33 bytes of a second.
  EXPECT_EQ(ParsePlayerFile(data.substr(0, 100)).size(), 1u);
  EXPECT_TRUE(ParsePlayerFile("").empty());
}

}  // namespace
}  // namespace players
