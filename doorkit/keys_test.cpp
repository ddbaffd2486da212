/*
 * Checks KeyDecoder by feeding it terminal bytes with made-up arrival times and comparing the keys
 * that come out. One table of inputs and expected keys is used twice: each input whole, then cut
 * in two at every position, which shows that a sequence survives a split between Feed calls. The
 * remaining tests step the clock by hand around a 150 ms escape timeout, since the decoder reads
 * no clock and acts only on the times passed to Feed and Timeout.
 */
#include "doorkit/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace doorkit {
namespace {

// Never calls Timeout, so bytes still held back at the end would be missing from the result. Table
// inputs therefore must not end inside a sequence.
std::vector<int> Decode(std::string_view bytes) {
  KeyDecoder d;
  std::deque<int> keys;
  d.Feed(bytes, 0, keys);
  return {keys.begin(), keys.end()};
}

struct Case {
  // Printed when a check fails, to tell which table row it was.
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// The overlong case follows from the 16-byte limit: ESC, [ and 14 of the 20 ones fill it and are
// dropped together, so the remaining six ones and the A arrive as plain keys.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain", "aZ1", {'a', 'Z', '1'}},
      {"cr lf", "a\r\nb", {'a', 13, 'b'}},
      {"cr nul", "a\r" + std::string(1, '\0') + "b", {'a', 13, 'b'}},
      {"lone cr", "\rb", {13, 'b'}},
      {"cr cr", "\r\r", {13, 13}},
      {"lone lf", "a\nb", {'a', 13, 'b'}},
      {"cr lf lf", "\r\n\n", {13, 13}},
      {"backspace", "\x08\x7f", {8, 8}},
      {"cp437 umlauts", "\x84\x94\x81\xe1\xff", {0x84, 0x94, 0x81, 0xe1, 0xff}},
      {"ctrl-c is a key", "\x03", {3}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"ss3 arrows", "\x1bOA\x1bOD\x1bOH\x1bOF", {0, 72, 0, 75, 0, 71, 0, 79}},
      {"letter editing keys", "\x1b[H\x1b[K\x1b[F\x1b[V\x1b[U\x1b[@", {0, 71, 0, 79, 0, 79, 0, 73, 0, 81, 0, 82}},
      {"tilde editing keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
       {0, 71, 0, 82, 0, 83, 0, 79, 0, 73, 0, 81}},
      {"modified arrow", "\x1b[1;5A", {0, 72}},
      {"unknown csi dropped", "x\x1b[12;40Ry\x1b[99~z", {'x', 'y', 'z'}},
      {"unknown ss3 dropped", "\x1bOPq", {'q'}},
      {"overlong csi dropped", "\x1b[" + std::string(20, '1') + "A", {'1', '1', '1', '1', '1', '1', 'A'}},
      {"esc esc", "\x1b\x1b[A", {27, 0, 72}},
      {"esc then letter", "\x1bx", {27, 'x'}},
      {"csi broken by control byte", "\x1b[1\r", {27, '[', '1', 13}},
      {"doorway mode", std::string("\0H\0P", 4), {0, 72, 0, 80}},
      {"doorway nul nul", std::string("\0\0K", 3), {0, 'K'}},
  };
  return cases;
}

TEST(KeyDecoderTest, DecodesWholeInput) {
  for (const Case& c : Cases()) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoderTest, SplitAnywhereGivesTheSameKeys) {
  for (const Case& c : Cases()) {
    // Cuts at 0 and at the full size are included, so an empty chunk must change nothing.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      KeyDecoder d;
      std::deque<int> keys;
      d.Feed(std::string_view(c.bytes).substr(0, cut), 0, keys);
      d.Feed(std::string_view(c.bytes).substr(cut), 0, keys);
      EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), c.keys) << c.name << " cut at " << cut;
    }
  }
}

TEST(KeyDecoderTest, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  std::deque<int> keys;
  d.Feed("\x1b", 1000, keys);
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.pending_since(), 1000);
  // At 1149 only 149 ms have passed, one short; at 1150 the limit is reached exactly, which is
  // enough.
  d.Timeout(1149, 150, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(d.Pending());
  d.Timeout(1150, 150, keys);
  EXPECT_EQ(keys, std::deque<int>{27});
  EXPECT_FALSE(d.Pending());
  // The next bytes start afresh.
  d.Feed("[A", 1200, keys);
  EXPECT_EQ(keys, (std::deque<int>{27, '[', 'A'}));
}

TEST(KeyDecoderTest, SequenceCompletedBeforeTheTimeoutIsOneKey) {
  KeyDecoder d;
  std::deque<int> keys;
  d.Feed("\x1b[", 1000, keys);
  // Only 100 ms after the ESC, so the held bytes must stay for the rest of the sequence.
  d.Timeout(1100, 150, keys);
  d.Feed("3~", 1120, keys);
  EXPECT_EQ(keys, (std::deque<int>{0, scan::kDel}));
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoderTest, BrokenOffSequenceIsGivenOutAtTheTimeout) {
  KeyDecoder d;
  std::deque<int> keys;
  d.Feed("\x1b[5", 1000, keys);
  d.Timeout(1150, 150, keys);
  EXPECT_EQ(keys, (std::deque<int>{27, '[', '5'}));
}

TEST(KeyDecoderTest, LoneNulIsDroppedAtTheTimeout) {
  KeyDecoder d;
  std::deque<int> keys;
  // The explicit length is needed: a view made from the bare literal would end at the NUL and be
  // empty.
  d.Feed(std::string_view("\0", 1), 1000, keys);
  d.Timeout(1150, 150, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(d.Pending());
  d.Feed("H", 1200, keys);
  EXPECT_EQ(keys, std::deque<int>{'H'});
}

TEST(KeyDecoderTest, LfLongAfterCrIsAnotherEnter) {
  KeyDecoder d;
  std::deque<int> keys;
  d.Feed("\r", 1000, keys);
  EXPECT_EQ(keys, std::deque<int>{13});  // Enter is given at once
  d.Feed("\n", 1100, keys);              // CR LF split across packets: one Enter
  EXPECT_EQ(keys.size(), 1u);
  d.Feed("\r", 2000, keys);
  // Nothing is held in the sequence buffer here; the timeout only ends the memory of the CR, so
  // the later LF counts as a third Enter.
  d.Timeout(2150, 150, keys);
  EXPECT_FALSE(d.Pending());
  d.Feed("\n", 5000, keys);  // Ctrl-J typed later
  EXPECT_EQ(keys, (std::deque<int>{13, 13, 13}));
}

}  // namespace
}  // namespace doorkit
