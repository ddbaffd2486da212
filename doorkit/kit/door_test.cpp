// The kit's Door on a scripted line: codes sent, input waits, editing,
// screen files and the ends of a call.
#include "doorkit/kit/door.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/work_dir.h"

namespace doorkit {
namespace {

using testing::DoorHarness;

// What goes on the line is what changes the caller's screen: the bytes of
// each case are the frame after the first one.
TEST(DoorOutput, ColourCodesAreTheShortestAndNeverRedundant) {
  struct Case {
    int from, to;
    const char* ansi;
  };
  const Case cases[] = {
      {7, 7, ""},                     // no change of colour, no code
      {7, 14, "\x1b[1;33m"},          // bright brown is yellow
      {14, 6, "\x1b[22m"},            // only the bright bit goes
      {14, 4, "\x1b[0;31m"},          // 0; resets bright, shorter than 22;31
      {7, 0x70 | 4, "\x1b[31;47m"},   // red on light grey
      {7, 0x8F, "\x1b[1;5m"},         // blinking white: the grey stays
      {0x8F, 0x0F, "\x1b[25m"},
      {0x1F, 3, "\x1b[0;36m"},
  };
  for (const auto& c : cases) {
    DoorHarness h;
    h.door().SetAttribute(c.from);
    h.door().Write("x");
    h.TakeSent();
    h.door().SetAttribute(c.to);
    h.door().Write("y");
    EXPECT_EQ(h.TakeSent(), c.ansi + std::string("y")) << c.from << " -> " << c.to;
    EXPECT_EQ(h.screen().attribute(), c.to);
    h.door().SetAttribute(c.from);
    EXPECT_EQ(h.TakeSent(), "") << "a colour alone changes nothing the caller sees";
  }
}

TEST(DoorOutput, AvatarCodesOnceChosen) {
  DoorHarness h;
  h.door().SetDisplayMode(".AVT", false);
  h.TakeSent();
  h.door().SetAttribute(0x1E);
  h.door().Write("a");
  EXPECT_EQ(h.TakeSent(), std::string("\x16\x01\x1e" "a", 4));
  h.door().SetAttribute(0x9E);  // blink only through ^V^B
  h.door().Write("b");
  EXPECT_EQ(h.TakeSent(), std::string("\x16\x02" "b", 3));
  h.door().SetAttribute(0x1E);
  h.door().Write("c");
  EXPECT_EQ(h.TakeSent(), std::string("\x16\x01\x1e" "c", 4));
  h.door().MoveCursor(10, 5);  // column 10 from column 9: no LF inside a code
  EXPECT_EQ(h.TakeSent(), std::string("\x16\x08\x05\x09\x16\x06", 6));
  h.door().WriteRun(0xC4, 40);
  EXPECT_EQ(h.TakeSent(), std::string("\x19\xc4\x28", 3));
  EXPECT_EQ(h.screen().Text(5, 10, 40), std::string(40, '\xc4'));
  h.door().ClearScreen();
  EXPECT_EQ(h.TakeSent(), "\x16\x01\x03\x0c");  // cleared in a colour on black
  EXPECT_EQ(h.screen().attribute(), 3);
}

TEST(DoorOutput, CursorMovesPickTheShortestCode) {
  struct Case {
    int c0, r0, c, r;
    const char* ansi;
  };
  const Case cases[] = {
      {5, 5, 5, 5, ""},          {5, 5, 1, 5, "\r"},           {5, 5, 9, 5, "\x1b[4C"},
      {5, 5, 6, 5, " "},  // the blank it passes written again: shorter than ESC[C
      {5, 5, 4, 5, "\b"},        {5, 5, 5, 9, "\x1b[4B"},
      {5, 5, 1, 6, "\r\n"},      {5, 5, 1, 1, "\x1b[H"},       {5, 5, 17, 9, "\x1b[9;17H"},
      {5, 5, 90, 30, "\x1b[25;80H"},  // cut to 80 and 25
  };
  for (const auto& c : cases) {
    DoorHarness h;
    h.door().MoveCursor(c.c0, c.r0);
    h.TakeSent();
    h.door().MoveCursor(c.c, c.r);
    EXPECT_EQ(h.TakeSent(), c.ansi) << c.c0 << "," << c.r0 << " -> " << c.c << "," << c.r;
  }
}

TEST(DoorOutput, ClearScreenHomesInCyanOnBlack) {
  DoorHarness h;
  h.door().SetAttribute(0x4F);
  h.door().Write("xyz");
  h.door().ClearScreen();
  EXPECT_EQ(h.screen().attribute(), 3);
  EXPECT_EQ(h.screen().column(), 1);
  EXPECT_EQ(h.screen().row(), 1);
  EXPECT_EQ(h.screen().Text(1, 1, 3), "   ");
  EXPECT_EQ(h.screen().At(1, 1).attr, 3);
}

TEST(DoorInput, EnterVariantsAndExtendedKeys) {
  DoorHarness h;
  h.Type(std::string("a\r\nb\r\0c\rx", 9));  // CR LF, CR NUL and a lone CR
  h.Type(std::string("\0\x48", 2));           // doorway mode: NUL and the scan code
  h.Type("\x1b[A\x7f");
  std::vector<int> keys;
  for (int i = 0; i < 12; ++i) keys.push_back(h.door().GetKey());
  EXPECT_EQ(keys, (std::vector<int>{'a', 13, 'b', 13, 'c', 13, 'x', 0, scan::kUp, 0, scan::kUp, 8}));
}

TEST(DoorInput, LoneEscapeArrivesAfterItsTimeout) {
  DoorHarness h;
  h.Type("\x1b");
  h.Silence(500);
  h.Type("x");
  EXPECT_EQ(h.door().GetKey(), 27);
  EXPECT_EQ(h.door().GetKey(), 'x');
}

TEST(DoorInput, GetKeyFromDropsOtherKeysAndKeepsCase) {
  DoorHarness h;
  h.Type("xQ9");
  h.Type("q");
  EXPECT_EQ(h.door().GetKeyFrom("q"), 'q');
}

TEST(DoorInput, IdleLimitEndsTheCallWithItsMessage) {
  DoorHarness h;
  h.Silence(6 * 60 * 1000);
  try {
    h.door().GetKey();
    FAIL() << "no end of call";
  } catch (const CallEnded& end) {
    EXPECT_EQ(end.reason(), "Keyboard inactivity timeout. User disconnected.");
    EXPECT_EQ(end.exit_code(), 0);
  }
  EXPECT_NE(h.sent().find("Keyboard inactivity timeout. User disconnected."), std::string::npos);
}

TEST(DoorInput, TimeUsedUpEndsTheCall) {
  CallInfo info = DoorHarness::DefaultInfo();
  info.minutes_left = 2;
  DoorHarness h(info);
  for (int i = 0; i < 3; ++i) {  // the caller keeps typing, but his time runs out
    h.Silence(60 * 1000);
    h.Type("x");
  }
  EXPECT_THROW(
      {
        for (;;) h.door().GetKey();
      },
      CallEnded);
  EXPECT_NE(h.sent().find("Time limit exceeded"), std::string::npos);
}

TEST(DoorInput, HangUpIsCarrierLost) {
  DoorHarness h;
  h.HangUp();
  try {
    h.door().WaitKey();
    FAIL();
  } catch (const CallEnded& end) {
    EXPECT_EQ(end.reason(), "Carrier lost.");
  }
}

TEST(DoorInput, PauseWaitsOnTheClockAndKeepsTypedKeys) {
  DoorHarness h;
  h.TypeAhead("k");
  const int64_t before = h.clock().MonotonicMs();
  h.door().Pause(1500);
  EXPECT_EQ(h.clock().MonotonicMs() - before, 1500);
  EXPECT_TRUE(h.door().KeyWaiting());
  EXPECT_EQ(h.door().GetKey(), 'k');

  DoorTimings quick;
  quick.no_pause = true;
  DoorHarness fast(DoorHarness::DefaultInfo(), quick);
  fast.door().Pause(3000);
  EXPECT_EQ(fast.clock().slept_ms(), 0);
}

struct EditCase {
  const char* name;
  std::string start;
  std::string keys;
  int max;
  std::string allowed;
  std::string result;
  std::string field;  // the field's cells afterwards
  int bells;
};

// Waiting for a key outside a field, the caller's cursor rests at column 80
// of the last row that shows anything; in EditLine's field it stays there.
TEST(DoorInput, WaitingCursorRestsOutsideAFieldAndStaysInOne) {
  for (const char* extension : {".ANS", ".AVT"}) {
    DoorHarness h;
    h.door().SetDisplayMode(extension, false);
    h.door().MoveCursor(1, 3);
    h.door().Write("Weiter mit einer Taste");
    h.door().MoveCursor(40, 10);
    h.Type("x");
    h.door().WaitKey();
    ASSERT_FALSE(h.frames().empty());
    EXPECT_EQ(std::pair(h.frames().back().column(), h.frames().back().row()), std::pair(80, 3)) << extension;
    EXPECT_EQ(std::pair(h.screen().column(), h.screen().row()), std::pair(40, 10)) << "the door's cursor stays";
    h.door().MoveCursor(10, 5);
    for (const char* k : {"a", "b", "\r"}) h.Type(k);
    std::string text;
    h.door().EditLine(text, 8, "ab", "\r", '.');
    EXPECT_EQ(std::pair(h.frames().back().column(), h.frames().back().row()), std::pair(12, 5)) << extension;
    // The next wait outside the field rests again, below the field now.
    h.Type("x");
    h.door().WaitKey();
    EXPECT_EQ(std::pair(h.frames().back().column(), h.frames().back().row()), std::pair(80, 5)) << extension;
  }
}

TEST(DoorEditLine, Table) {
  const EditCase cases[] = {
      {"typing into an empty field", "", "12\r", 3, "0123456789", "12", "12.", 0},
      {"first key replaces the old text", "N", "j\r", 1, "JNjn", "j", "j", 0},
      {"backspace deletes", "", "123\b\b4\r", 3, "0123456789", "14", "14.", 0},
      {"backspace first keeps the rest", "abc", "\bx\r", 5, "abcx", "abx", "abx..", 0},
      {"a character not allowed rings", "", "1a2\r", 3, "0123456789", "12", "12.", 1},
      {"a full field rings", "", "12345\r", 3, "0123456789", "123", "123", 2},
      {"DEL from xterm is backspace", "", "12\x7f\r", 3, "0123456789", "1", "1..", 0},
  };
  for (const auto& c : cases) {
    DoorHarness h;
    h.door().MoveCursor(10, 5);
    h.Type(c.keys);
    std::string text = c.start;
    EXPECT_EQ(h.door().EditLine(text, c.max, c.allowed, "\r", '.'), '\r') << c.name;
    EXPECT_EQ(text, c.result) << c.name;
    EXPECT_EQ(h.screen().Text(5, 10, c.max), c.field) << c.name;
    EXPECT_EQ(h.screen().bells(), c.bells) << c.name;
    h.door().Flush();
    EXPECT_EQ(std::count(h.sent().begin(), h.sent().end(), '\a'), c.bells) << c.name << ": the caller's bell rings";
  }
}

class DoorScreenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "graph");
    std::ofstream(dir_ / "graph" / "Main.ans", std::ios::binary) << "\x1b[2J\x1b[1;33mHAUPTMENUE" << std::string(1500, 'x');
  }
  CallInfo Info() {
    CallInfo info = DoorHarness::DefaultInfo();
    info.program_dir = dir_.string() + "/";
    return info;
  }
  testing::TempDir temp_{"vemo-door-test"};
  const std::filesystem::path& dir_ = temp_.dir();
};

TEST_F(DoorScreenFiles, NameMatchedWithoutCaseAndTypedAheadKeysDropped) {
  DoorHarness h(Info());
  h.TypeAhead("1");  // typed while the screen is still coming
  h.Type("2");
  h.door().ShowGraph("MAIN");
  EXPECT_EQ(h.screen().Text(1, 1, 10), "HAUPTMENUE");
  EXPECT_EQ(h.screen().At(1, 1).attr, 14);
  EXPECT_EQ(h.door().GetKey(), '2');
}

TEST_F(DoorScreenFiles, StopKeyEndsTheScreenEarly) {
  DoorHarness h(Info());
  h.TypeAhead("s");
  h.door().ShowGraph("main");
  h.door().MoveCursor(1, 24);
  h.door().Write("Taste");  // written over the screen, sent with it
  h.door().Flush();
  EXPECT_LT(h.sent().size(), 1500u);
  // The door's screen is the caller's: as far as it got.
  Screen caller;
  caller.Feed(h.sent());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(h.screen().RowText(r), caller.RowText(r)) << r;
  EXPECT_EQ(h.screen().Text(24, 1, 5), "     ");
  h.door().SetDisplayMode(".AVT", false);
  h.door().ShowGraph("main");  // no AVATAR file: nothing is shown, no error
  h.door().Flush();
  EXPECT_LT(h.sent().size(), 1500u);
}

TEST_F(DoorScreenFiles, ExtendedKeysAreNoStopKeys) {
  DoorHarness h(Info());
  h.TypeAhead("\x1b[3~");  // Del: 0 and scan code 83, which is 'S'
  h.door().ShowGraph("main");
  h.door().Flush();
  EXPECT_GT(h.sent().size(), 1500u);
}

// Byte 23 pauses a second, as the door's display codes do.
class PausingFilter : public TextFilter {
 public:
  void Put(Door& door, std::string_view text) override {
    for (char c : text) {
      if (c == '\x17') door.Pause(1000);
      else door.WriteBytes(std::string_view(&c, 1));
    }
  }
};

TEST_F(DoorScreenFiles, AnimationFramesReachTheCallerOneByOneUnlessStopped) {
  std::ofstream(dir_ / "graph" / "ani.ans", std::ios::binary)
      << std::string(600, 'a') << "\x17\x0c" << std::string(600, 'b') << "\x17\x0c" << std::string(600, 'c');
  PausingFilter pauses;
  {
    DoorHarness h(Info());
    h.door().SetTextFilter(&pauses);
    h.door().ShowGraph("ani");
    h.door().Flush();
    ASSERT_EQ(h.frames().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(h.frames()[i].Text(8, 1, 1), std::string(1, "abc"[i])) << i;
    EXPECT_EQ(h.clock().slept_ms(), 2000);
  }
  DoorHarness h(Info());
  h.door().SetTextFilter(&pauses);
  h.TypeAhead("S");
  h.door().ShowGraph("ani");
  h.door().Flush();
  EXPECT_EQ(h.clock().slept_ms(), 0) << "the pauses of a stopped screen are not waited for";
  EXPECT_EQ(h.screen().Text(1, 1, 1), "a");
  EXPECT_EQ(h.screen().Text(8, 1, 1), " ");
  EXPECT_TRUE(h.sent().find('b') == std::string::npos);
}

TEST_F(DoorScreenFiles, StoppedScreenEndsTheCodeItWasCutIn) {
  // The first look for stop keys comes after 512 bytes of the frame: it is
  // cut between whole codes, so what the door writes next lands where it
  // should (the file's own AVATAR move at byte 510 goes out whole or not).
  std::ofstream(dir_ / "graph" / "cut.avt", std::ios::binary)
      << std::string(510, 'x') << "\x16\x08\x05\x0a" << std::string(600, 'y');
  DoorHarness h(Info());
  h.door().SetDisplayMode(".AVT", false);
  h.TypeAhead("s");
  h.door().ShowGraph("cut");
  EXPECT_FALSE(h.screen().InSequence());
  h.door().MoveCursor(3, 2);
  h.door().Write("OK");
  h.door().Flush();
  Screen caller;
  caller.SetAvatar(true);
  caller.Feed(h.sent());
  EXPECT_EQ(caller.Text(2, 3, 2), "OK") << caller.Dump();
  EXPECT_EQ(h.screen().Text(2, 3, 2), "OK");
}

TEST(DoorRepaint, RedrawsTheLocalScreen) {
  DoorHarness h;
  h.door().SetAttribute(0x1E);
  h.door().MoveCursor(30, 12);
  h.door().Write("Spiel 7");
  h.door().Flush();
  Screen before = h.screen();
  h.TakeSent();
  h.door().RepaintScreen();
  Screen fresh;
  fresh.Feed(h.TakeSent());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(fresh.RowText(r), before.RowText(r));
  EXPECT_EQ(fresh.At(30, 12).attr, 0x1E);
}

TEST(DoorErrors, DosNumbersFromErrno) {
  EXPECT_EQ(DosErrorFromErrno(ENOENT, false), 2);
  EXPECT_EQ(DosErrorFromErrno(ENOTDIR, false), 3);
  EXPECT_EQ(DosErrorFromErrno(EACCES, true), 5);
  EXPECT_EQ(DosErrorFromErrno(EIO, false), 100);
  EXPECT_EQ(DosErrorFromErrno(ENOSPC, true), 101);
  EXPECT_EQ(RuntimeErrorLogLine(2), "Runtime error 2 at 0000:0000 within door, back to the BBS.");
}

TEST(Cp437, LiteralsAndUpcase) {
  EXPECT_EQ(std::string("Zurück ■Ω─"_cp), "Zur\x81" "ck \xfe\xea\xc4");
  EXPECT_EQ(Upcase("aäöüéßz"_cp), "A\x8e\x99\x9a\x90\xe1Z");
  EXPECT_EQ(Utf8ToCp437("Grüße"), "Gr\x81\xe1" "e");
  EXPECT_EQ(Cp437ToUtf8("\x01\x7f\xdb"), "☺⌂█");
}

}  // namespace
}  // namespace doorkit
