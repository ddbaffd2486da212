// AVATAR screen files pass through the display codes untouched: an argument
// byte of an AVATAR command that equals a display control (1 waits for
// Enter, 12 clears, 23 pauses, 26 is dropped) is an argument, not a control.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "doorkit/testing/fakes.h"
#include "screens/display_codes.h"
#include "screens/fields.h"

namespace frontend {
namespace {

using doorkit::testing::DoorHarness;

TEST(AvatarArguments, ControlBytesAsArgumentsReachTheTerminal) {
  for (char b : {'\x01', '\x0c', '\x17', '\x1a'}) {
    SCOPED_TRACE(int(b));
    DoorHarness h;
    screens::DisplayCodes codes;
    h.door().SetTextFilter(&codes);
    h.door().SetDisplayMode(".AVT", false);
    // Attribute b, "A", b times "x" (^Y), then "B" at row 2, column b.
    std::string file = std::string("\x0c\x16\x01") + b + "A\x19x" + b + "\x16\x08\x02" + b + "B";
    h.door().Write(file);
    EXPECT_EQ(h.written(), file);
    EXPECT_EQ(h.clock().slept_ms(), 0);
    EXPECT_EQ(h.screen().At(1, 1).ch, 'A');
    EXPECT_EQ(h.screen().At(1, 1).attr, b);
    EXPECT_EQ(h.screen().Text(1, 2, b + 1), std::string(static_cast<size_t>(b), 'x') + " ");
    EXPECT_EQ(h.screen().At(b, 2).ch, 'B');
    h.door().SetTextFilter(nullptr);
  }
}

// The bytes a terminal gets from a screen file: all but the pauses (23) and
// waits for Enter (1) between AVATAR commands.
std::string WithoutControls(std::string_view bytes, int& pauses) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    size_t n = 1;
    if (b == 0x17 || b == 0x01) {
      pauses += b == 0x17;
      ++i;
      continue;
    }
    if (b == 0x19) n = 3;
    if (b == 0x16 && i + 1 < bytes.size()) {
      auto cmd = static_cast<unsigned char>(bytes[i + 1]);
      n = cmd == 0x01 ? 3 : cmd == 0x08 ? 4 : 2;
    }
    n = std::min(n, bytes.size() - i);
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

// Every AVATAR screen file the door ships, shown by the door: its screen
// gets every command whole, and the door pauses only where the file does.
TEST(AvatarArguments, EveryShippedScreenPassesWhole) {
  doorkit::CallInfo info = DoorHarness::DefaultInfo();
  info.program_dir = std::string(VEMO_SOURCE_DIR) + "/";
  for (const auto& s : screens::kScreens) {
    SCOPED_TRACE(std::string(s.screen));
    DoorHarness h(info);
    screens::DisplayCodes codes;
    h.door().SetTextFilter(&codes);
    h.door().SetDisplayMode(".AVT", true);
    h.TypeAhead("\r\r\r\r");
    std::ifstream in(std::filesystem::path(VEMO_SOURCE_DIR) / "GRAPH" / (std::string(s.screen) + ".AVT"),
                     std::ios::binary);
    std::stringstream file;
    file << in.rdbuf();
    int pauses = 0;
    std::string expected = WithoutControls(file.str(), pauses);
    h.door().ShowGraph(s.screen);
    EXPECT_EQ(h.written(), expected);
    EXPECT_EQ(h.clock().slept_ms(), 1000 * pauses);
    h.door().SetTextFilter(nullptr);
  }
}

}  // namespace
}  // namespace frontend
