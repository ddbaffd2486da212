#include "play/logbook_view.h"

#include <gtest/gtest.h>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "games/test_support.h"
#include "play/gamescreen.h"

namespace play {
namespace {

using doorkit::operator""_cp;

class LogbookView : public games::testing::InTempDir {
 protected:
  doorkit::testing::DoorHarness h;
  games::Game game;

  void SetUp() override {
    InTempDir::SetUp();
    games::testing::WriteGame(2, {"Otto Wal", "Eva Hai", "Uwe Ast"});
    ASSERT_TRUE(games::Load(game, 2));
  }
  static std::string Lines(int count, const std::string& prefix = "Zeile ") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
    return text;
  }
  std::string Row(int row, int column, int len) { return h.screen().Text(row, column, len); }
  /// True when the door consumed every key typed so far.
  bool KeysUsedUp() {
    try {
      h.door().GetKey();
      return false;
    } catch (const doorkit::CallEnded&) {
      return true;
    }
  }
};

TEST_F(LogbookView, LogbookPages) {
  WriteFile("GAME0002.LOG", Lines(17));
  ReadLogbook(h.door(), game);
  EXPECT_EQ(Row(22, 1, 8), "Zeile 17");
  EXPECT_EQ(h.screen().At(1, 6).attr, 0x02);
  h.Type("x");
  EXPECT_FALSE(KeysUsedUp());  // 17 lines: no wait

  // 18 lines fill rows 6 to 23 and wait, with nothing left to show.
  WriteFile("GAME0002.LOG", Lines(18));
  h.Type("x");
  ReadLogbook(h.door(), game);
  EXPECT_TRUE(KeysUsedUp());
}

// A long book need not be paged through to its end: Q or Esc at a page
// break leaves it, any other key (an extended one too) shows the next page.
TEST_F(LogbookView, QOrEscLeavesALongBookAtAPageBreak) {
  WriteFile("GAME0002.LOG", Lines(5000));
  WriteFile("GAME0002.MSG", Lines(5000));
  struct Case {
    std::string keys;
    int page;  // the page the reader left from
  };
  for (const Case& c : {Case{"q", 1}, Case{"Q", 1}, Case{"\x1b", 1}, Case{" \x1b[Ax\x1b", 4}}) {
    SCOPED_TRACE(c.keys);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      // Each key its own burst, so an Esc stands alone as a real one does.
      std::size_t n = c.keys[i] == '\x1b' && i + 1 < c.keys.size() && c.keys[i + 1] == '[' ? 3 : 1;
      h.Type(c.keys.substr(i, n));
      if (c.keys.substr(i, n) == "\x1b") h.Silence(200);  // a lone Esc is known by the pause after it
      i += n - 1;
    }
    EXPECT_EQ(ReadLogbook(h.door(), game), Reading::kLeft);
    const int first = c.page == 1 ? 1 : 18 + 16 * (c.page - 2) + 1;
    EXPECT_EQ(Row(c.page == 1 ? 6 : 8, 1, 12), ("Zeile " + std::to_string(first) + "      ").substr(0, 12));
  }
  h.Type("q");
  EXPECT_EQ(ReadMessageBook(h.door(), game, "Eva Hai"), Reading::kLeft);
  EXPECT_TRUE(KeysUsedUp());
}

TEST_F(LogbookView, LogbookSecondPageStartsAtRow8) {
  WriteFile("GAME0002.LOG", Lines(18) + std::string(100, 'L') + "\r\nletzte\r\n");
  h.Type("x");
  ReadLogbook(h.door(), game);
  EXPECT_EQ(Row(6, 1, 79), std::string(79, ' '));
  EXPECT_EQ(Row(7, 1, 79), std::string(79, ' '));
  EXPECT_EQ(Row(8, 1, 80), std::string(79, 'L') + " ");
  EXPECT_EQ(Row(9, 1, 7), "letzte ");
  EXPECT_EQ(Row(23, 1, 79), std::string(79, ' '));
}

TEST_F(LogbookView, MissingBooks) {
  std::filesystem::remove("GAME0002.LOG");
  std::filesystem::remove("GAME0002.MSG");
  // The message, an empty line, the call for the sysop, each a line of its own.
  auto told = [this](const std::string& message) -> ::testing::AssertionResult {
    const doorkit::Screen shown = h.When(message);
    for (int r = 1; r + 3 <= 25; ++r) {
      const std::string row = shown.RowText(r);
      if (row.find(message) == std::string::npos) continue;
      if (row.substr(row.find(message) + message.size()).find_first_not_of(' ') != std::string::npos ||
          shown.RowText(r + 1) != std::string(80, ' ') || shown.Text(r + 2, 1, 17) != "Informiere Sysop " ||
          shown.column() != 1 || shown.row() != r + 3)
        break;
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << shown.Dump();
  };
  ReadLogbook(h.door(), game);
  h.door().Flush();
  EXPECT_TRUE(told("Fahrtenbuch nicht gefunden !"));
  ReadMessageBook(h.door(), game, "Eva Hai");
  h.door().Flush();
  EXPECT_TRUE(told("Messagebuch nicht gefunden !"));
}

TEST_F(LogbookView, MessageBookKeepsItsHeaderOnLaterPages) {
  WriteFile("GAME0002.MSG", Lines(18) + std::string(80, 'M') + "\r\n");
  h.Type("x");
  ReadMessageBook(h.door(), game, "Uwe Ast");
  EXPECT_EQ(Row(6, 5, 7), "Zeile 1");
  EXPECT_EQ(Row(7, 5, 7), "Zeile 2");
  EXPECT_EQ(Row(8, 5, 73), std::string(72, 'M') + " ");
  EXPECT_EQ(Row(9, 5, 72), std::string(72, ' '));
  EXPECT_EQ(h.screen().At(5, 8).attr, 0x78);
}

TEST_F(LogbookView, OnlyDetectivesReadTheMessageBook) {
  WriteFile("GAME0002.MSG", Lines(3, "geheim "));
  const std::string mr_x_text = "Du darfst das Detektiv Notizbuch nicht lesen!   -  Schreib doch was rein :-))";
  struct Case {
    std::string caller, text;
  } cases[] = {
      {"Otto Wal", mr_x_text},
      {"Zu Schauer", std::string("Nur Detektive dürfen das Notizbuch lesen !"_cp)},
      {"", std::string("Nur Detektive dürfen das Notizbuch lesen !"_cp)},
  };
  for (const Case& c : cases) {
    ReadMessageBook(h.door(), game, c.caller);
    EXPECT_EQ(Row(17, 2, static_cast<int>(c.text.size())), c.text) << c.caller;
    EXPECT_EQ(h.screen().At(2, 17).attr, 0x6E);
    h.door().Flush();
    EXPECT_FALSE(h.Showed("geheim")) << c.caller;
  }
  ReadMessageBook(h.door(), game, "Eva Hai");
  EXPECT_EQ(Row(8, 5, 8), "geheim 3");
}

TEST_F(LogbookView, WritingMessages) {
  const std::string header = "teilt Euch am 14.3.2026 folgendes mit :\r\n";
  WriteFile("GAME0002.MSG", "");
  h.Type(std::string("Er ist im Süden\r"_cp));
  WriteMessage(h.door(), game, "Otto Wal");  // Mr. X may write
  EXPECT_EQ(Row(17, 2, 22), std::string("MAIL:Er ist im Süden__"_cp));
  h.Type("\r");
  WriteMessage(h.door(), game, "Eva Hai");
  EXPECT_EQ(ReadFile("GAME0002.MSG"),
            "Otto Wal " + header + std::string("Er ist im Süden\r\n"_cp) + "Eva Hai " + header + "\r\n");

  const int64_t slept = h.clock().MonotonicMs();
  WriteMessage(h.door(), game, "Zu Schauer");  // no key needed: refused at once
  EXPECT_EQ(Row(17, 2, 30), "Nur Mitspieler dürfen ins Mess"_cp);
  // The game screen repaints right after, so the refusal stays two seconds.
  EXPECT_EQ(h.clock().MonotonicMs() - slept, 2000);
  EXPECT_EQ(ReadFile("GAME0002.MSG").find("Zu Schauer"), std::string::npos);

  std::filesystem::remove("GAME0002.MSG");
  h.Type("weg\r");
  WriteMessage(h.door(), game, "Eva Hai");
  EXPECT_FALSE(Exists("GAME0002.MSG"));
}

TEST_F(LogbookView, GameScreenOffersTheBooks) {
  WriteFile("GAME0002.LOG", "Fahrtenbuch\r\n");
  WriteFile("GAME0002.MSG", "");
  for (std::string keys : {"f", "x", "s", "Hallo\r", "L", "x", "q"}) h.Type(keys);
  GameScreen(h.door(), "Eva Hai", 2);
  EXPECT_EQ(ReadFile("GAME0002.MSG").substr(0, 22), "Eva Hai teilt Euch am ");
  EXPECT_EQ(Row(6, 20, 8), "Otto Wal");
  EXPECT_EQ(h.screen().At(20, 7).attr, 0x74);
  EXPECT_TRUE(KeysUsedUp());
}

}  // namespace
}  // namespace play
