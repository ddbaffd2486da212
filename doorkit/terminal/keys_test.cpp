/*
 * Runs byte strings through a KeyDecoder and compares the keys that come out. One shared table of
 * inputs is decoded first in a single piece and then cut in two at successive positions, which
 * must give the same keys, so the decoder's state has to survive between Feed calls. A second
 * table plays bytes and clock readings in order to pin down when held bytes are given out or
 * dropped. The last test follows Deadline and Pending through one decoder. Time is a plain number
 * passed in, so nothing here sleeps.
 */
#include "doorkit/terminal/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace doorkit {
namespace {

// The keys for bytes that arrive at once (in pieces cut at `cut`), followed
// by silence.
std::vector<int> Decode(std::string_view bytes, size_t cut = 0) {
  KeyDecoder d;
  std::deque<int> keys;
  // substr throws when its start lies past the end, so the cut is clamped for short inputs. With
  // cut 0 the first Feed gets an empty view and changes nothing.
  cut = std::min(cut, bytes.size());
  d.Feed(bytes.substr(0, cut), 0, keys);
  d.Feed(bytes.substr(cut), 0, keys);
  // Both pieces arrive at time 0 and the longest wait is the 500 ms between UTF-8 bytes, so 1000
  // is past the deadline of whatever state the input ends in.
  d.Timeout(1000, keys);
  EXPECT_FALSE(d.Pending());
  return {keys.begin(), keys.end()};
}

// The NUL is built by count because a plain literal such as "\0H" would end at its first byte when
// converted to a string.
std::string Nul(std::string_view rest) { return std::string(1, '\0') + std::string(rest); }

struct Case {
  const char* name;
  std::string bytes;
  // An extended key takes two entries, so {0, 72} is one press of Up.
  std::vector<int> keys;
};

const std::vector<Case>& Cases() {
  // Two rows sit at the decoder's limits. '[' and 40 digits exceed the 32 held bytes, so that
  // sequence is dropped with its final 'A' and just the '0' after it is a key. The 256 'q's fill
  // the string cap exactly, so the first 'z' already counts as a key. The literal "\x07" "b" is
  // split because 'b' is a hex digit and would be read into the escape.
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
      {"unknown ss3 dropped", "\x1bOZq", {'q'}},
      {"overlong csi dropped whole", "\x1b[" + std::string(40, '1') + "A0", {'0'}},
      {"endless parameters lose no later key", "\x1b[" + std::string(5000, ';') + "R0", {'0'}},
      {"terminal answer dropped whole", "\x1b[?62;1;2;6;7;8;9c0", {'0'}},
      {"mouse report dropped", "\x1b[<0;12;5Mx", {'x'}},
      {"intermediate byte: no key", "\x1b[1 Ax", {'x'}},
      {"function keys", "\x1b[11~\x1b[21~\x1b[24~\x1bOP\x1b[[A", {0, 59, 0, 68, 0, 134, 0, 59, 0, 59}},
      {"back tab", "\x1b[Z", {0, 15}},
      {"ss3 keypad", "\x1bOp\x1bOy\x1bOM", {'0', '9', 13}},
      {"osc dropped", "\x1b]11;rgb:0000/0000/0000\x1b\\a\x1b]0;x\x07" "b", {'a', 'b'}},
      {"endless string dropped at its cap", "\x1b]" + std::string(256, 'q') + "zz", {'z', 'z'}},
      {"string broken by enter", "\x1bP1\r", {27, 'P', '1', 13}},
      {"string broken by esc", "\x1b]1\x1b[A", {27, ']', '1', 0, 72}},
      {"esc esc", "\x1b\x1b[A", {27, 0, 72}},
      {"esc then letter", "\x1bx", {27, 'x'}},
      {"csi broken by control byte", "\x1b[1\r", {27, '[', '1', 13}},
      {"doorway mode", std::string("\0H\0P", 4), {0, 72, 0, 80}},
      {"doorway nul nul", std::string("\0\0K", 3), {0, 'K'}},
      {"doorway editing and function keys", Nul("S") + Nul("G") + Nul(";") + Nul("\x0f"),
       {0, 83, 0, 71, 0, 59, 0, 15}},
      {"nul before a letter keeps the letter", Nul("a") + Nul("j") + Nul("1") + Nul("\x84"),
       {'a', 'j', '1', 0x84}},
      {"nul before enter or a sequence", Nul("\r") + Nul("\x1b[A"), {13, 0, 72}},
      {"lone nul dropped", Nul(""), {}},
      {"lone esc", "\x1b", {27}},
      {"utf-8 umlauts", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\xc3\xa9",
       {0x84, 0x94, 0x81, 0x8e, 0x99, 0x9a, 0xe1, 0x82}},
      {"utf-8 of three bytes", "\xe2\x96\x88\xe2\x94\x80", {219, 196}},
      {"utf-8 that cp437 lacks", "\xe2\x82\xac", {0xe2, 0x82, 0xac}},
      {"utf-8 glyph of a control", "\xe2\x99\xaa\xe2\x86\x90", {0xe2, 0x99, 0xaa, 0xe2, 0x86, 0x90}},
      {"utf-8 incomplete", "\xc3x\xe2\x96", {0xc3, 'x', 0xe2, 0x96}},
      {"utf-8 overlong and surrogate", "\xe0\x80\xbf\xed\xa0\x80", {0xe0, 0x80, 0xbf, 0xed, 0xa0, 0x80}},
      {"cp437 sz umlauts", "\xe1\x81\x84", {0xe1, 0x81, 0x84}},
      {"cp437 box then letter", "\xcdx\xc4", {0xcd, 'x', 0xc4}},
  };
  return cases;
}

TEST(KeyDecoderTest, DecodesWholeInput) {
  for (const Case& c : Cases()) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoderTest, SplitAnywhereGivesTheSameKeys) {
  for (const Case& c : Cases()) {
    // Cut 0 is the test above. The limit of 300 still covers each cut of the 260-byte capped
    // string, but keeps the 5004-byte row from being decoded thousands of times.
    for (size_t cut = 1; cut < c.bytes.size() && cut < 300; ++cut)
      EXPECT_EQ(Decode(c.bytes, cut), c.keys) << c.name << " cut at " << cut;
  }
}

// Bytes that arrive at given times, and looks at the clock when nothing came.
struct Event {
  // Absolute milliseconds, not a step from the event before.
  int64_t at;
  std::string bytes;  // empty: nothing came by then (Timeout)
};

struct TimedCase {
  const char* name;
  std::vector<Event> events;
  std::vector<int> keys;
  // Matches kEscapeTimeoutMs. The row that sets 20 also shortens the NUL wait, which is the
  // smaller of this value and 50.
  int escape_timeout_ms = 150;
};

TEST(KeyDecoderTest, WaitsForTheRestOfAKeyOnlyAsLongAsItMayTake) {
  const std::string nul(1, '\0');
  // Pairs such as 149 and 150 show that Timeout acts at the deadline itself. An escape sequence is
  // timed from its ESC, while each UTF-8 byte restarts the wait, so bytes at 0, 300 and 600 still
  // form one character under a 500 ms limit.
  const TimedCase cases[] = {
      {"lone esc at its timeout", {{0, "\x1b"}, {149, ""}, {150, ""}, {200, "[A"}}, {27, '[', 'A'}},
      {"esc sequence within the timeout", {{0, "\x1b"}, {149, ""}, {160, "[A"}}, {0, scan::kUp}},
      {"sequence completed in time", {{0, "\x1b["}, {100, ""}, {120, "3~"}}, {0, scan::kDel}},
      {"broken-off sequence given out", {{0, "\x1b[5"}, {150, ""}, {160, "~"}}, {27, '[', '5', '~'}},
      {"overlong sequence cut by the timeout dropped",
       {{0, "\x1b[" + std::string(40, '1')}, {150, ""}, {160, "x"}}, {'x'}},
      {"nul and scan code in time", {{0, nul}, {49, ""}, {49, "H"}}, {0, scan::kUp}},
      {"nul no longer waits", {{0, nul}, {50, ""}, {60, "H"}}, {'H'}},
      {"utf-8 character in time", {{0, "\xc3"}, {49, ""}, {49, "\xa4"}}, {0x84}},
      {"utf-8 bytes forwarded 300 ms apart", {{0, "\xe2"}, {300, ""}, {300, "\x96"}, {600, ""}, {600, "\x91"}},
       {0xb0}},
      {"utf-8 lead no longer waits", {{0, "\xc3"}, {500, ""}, {510, "\xa4"}}, {0xc3, 0xa4}},
      {"cr lf split", {{0, "\r"}, {100, "\n"}}, {13}},
      {"lf long after cr", {{0, "\r"}, {150, ""}, {3000, "\n"}}, {13, 13}},
      {"short escape timeout shortens the nul wait", {{0, nul}, {20, ""}, {21, "H"}, {30, "\x1b"}, {50, ""}},
       {'H', 27}, 20},
  };
  for (const auto& c : cases) {
    KeyDecoder d(c.escape_timeout_ms);
    std::deque<int> keys;
    for (const Event& e : c.events) {
      // Feed does not check the deadline, so a wait ends only through one of these empty events.
      // Without the one at 150, the LF at 3000 would still be eaten as part of the CR.
      if (e.bytes.empty()) d.Timeout(e.at, keys);
      else d.Feed(e.bytes, e.at, keys);
    }
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), c.keys) << c.name;
  }
}

// The door waits for input no longer than the decoder's deadline.
TEST(KeyDecoderTest, DeadlineFollowsWhatIsHeldBack) {
  KeyDecoder d;
  std::deque<int> keys;
  EXPECT_FALSE(d.Pending());
  d.Feed("\x1b[1", 1000, keys);
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.Deadline(), 1150);
  // '~' completes ESC [ 1 ~ as Home, then the CR gives Enter and starts a wait of its own: 1100 +
  // 150 = 1250.
  d.Feed("~\r", 1100, keys);
  EXPECT_EQ(d.Deadline(), 1250);
  // 2000 is past that deadline, but no Timeout has run, so the decoder is still watching for the
  // rest of the Enter.
  d.Feed(std::string(1, '\0'), 2000, keys);  // the NUL after CR belongs to the Enter
  EXPECT_FALSE(d.Pending());
  // From the ground state the same byte begins a doorway key, with the shorter wait of 50 ms.
  d.Feed(std::string(1, '\0'), 3000, keys);
  EXPECT_EQ(d.Deadline(), 3050);
  d.Timeout(3050, keys);
  EXPECT_FALSE(d.Pending());
  // Neither NUL leaves a key behind.
  EXPECT_EQ(keys, (std::deque<int>{0, scan::kHome, 13}));
}

}  // namespace
}  // namespace doorkit
