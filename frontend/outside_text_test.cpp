// Text that comes from a caller or a file is data: the display codes and
// control bytes in it reach no other caller's terminal as codes.
#include <gtest/gtest.h>

#include "doorkit/testing/fakes.h"
#include "doorkit/testing/screen_assert.h"
#include "screens/display_codes.h"
#include "games/test_support.h"
#include "play/logbook_view.h"

namespace frontend {
namespace {

using doorkit::testing::ScreenReads;

class OutsideText : public games::testing::InTempDir {};

TEST_F(OutsideText, AMessageWithCodesReadsBackAsTyped) {
  games::testing::WriteGame(2, {"Otto Wal", "Eva Hai", "Uwe Ast"});
  games::Game game;
  ASSERT_TRUE(games::Load(game, 2));

  // Eva types display codes into her message: a cursor move, a run of 250
  // blocks over the screen, a colour.
  const std::string typed = "`G1,1:`D219,250:`A79:Hallo ``";
  doorkit::testing::DoorHarness eva;
  screens::DisplayCodes eva_codes;
  eva.door().SetTextFilter(&eva_codes);
  eva.Type(typed + "\r");
  play::WriteMessage(eva.door(), game, "Eva Hai");
  // A line of the file holds control bytes: wait for Enter, clear the
  // screen, an ANSI clear, the bell.
  WriteFile("GAME0002.MSG", ReadFile("GAME0002.MSG") + "\x01\x0c\x1b[2J\x07" "Alarm\r\n");

  doorkit::testing::DoorHarness uwe;
  screens::DisplayCodes uwe_codes;
  uwe.door().SetTextFilter(&uwe_codes);
  ASSERT_EQ(play::ReadMessageBook(uwe.door(), game, "Uwe Ast"), play::Reading::kToTheEnd);
  const auto& s = uwe.screen();
  EXPECT_TRUE(ScreenReads(s, 7, 5, "Eva Hai teilt Euch am 14.3.2026 folgendes mit :"));
  EXPECT_TRUE(ScreenReads(s, 8, 5, typed));
  EXPECT_TRUE(ScreenReads(s, 9, 5, "   [2J Alarm"));
  EXPECT_EQ(s.At(5, 8).attr, 0x78);  // in the book's colours
  EXPECT_NE(s.At(1, 1).ch, 219);     // no block went anywhere
  EXPECT_EQ(uwe.TakeSent().find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace frontend
