// The game screen and everything behind its keys, played in-process with
// the built screen files: what the caller sees where, and what is stored.
#include "play/gamescreen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/screen_assert.h"
#include "screens/display_codes.h"
#include "play/gamble.h"
#include "play/maps.h"
#include "play/test_support.h"

namespace play {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::ScreenReads;
using screens::TicketKind;

doorkit::CallInfo Info() {
  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.program_dir = std::string(VEMO_BINARY_DIR) + "/door/";
  return info;
}

class GameScreenTest : public testing::SixPlayers {
 protected:
  /// A new call of `caller` to the game screen with these bursts of keys
  /// (and these numbers from the random source); it ends when they are used up.
  void Play(const std::string& caller, const std::vector<std::string>& keys, const std::vector<int>& random = {},
            bool animated = false) {
    h_ = std::make_unique<doorkit::testing::DoorHarness>(Info());
    h_->door().SetTextFilter(&codes_);
    h_->door().SetDisplayMode(".ANS", animated);
    for (int n : random) h_->random().Push(n);
    for (const std::string& k : keys) h_->Type(k);
    try {
      GameScreen(h_->door(), caller, 1);
    } catch (const doorkit::CallEnded&) {
    }
  }
  /// The caller's screen when `text` came onto it (the `nth` time, counted
  /// from 1); a blank screen if it never did.
  doorkit::Screen When(std::string_view text, int nth = 1) const { return h_->When(text, nth); }
  static std::string ReadWholeGraph(const std::string& name) {
    return doorkit::ReadWholeFile(std::string(VEMO_BINARY_DIR) + "/door/GRAPH/" + name + ".ANS").value_or("");
  }
  /// `text` stood at its place when it came.
  ::testing::AssertionResult Reads(int row, int column, std::string_view text) const {
    return ScreenReads(When(text), row, column, text);
  }
  /// The picture of a screen file; of an animation its first frame, or all of it.
  static doorkit::Screen Picture(const std::string& name, bool first_frame = false) {
    const std::string file = ReadWholeGraph(name);
    return doorkit::testing::PictureOf(first_frame ? file.substr(0, file.find('\x17')) : file);
  }
  /// The first of the caller's screens from `from` on that showed the picture, -1 if none did.
  int FrameOf(const std::string& name, bool first_frame = false, int from = 0) const {
    const doorkit::Screen picture = Picture(name, first_frame);
    const auto& frames = h_->frames();
    for (std::size_t i = static_cast<std::size_t>(from); i < frames.size(); ++i)
      if (doorkit::testing::ShowsPicture(frames[i], picture)) return static_cast<int>(i);
    return -1;
  }
  bool Shown(const std::string& name) const { return FrameOf(name) >= 0; }
  const doorkit::Screen& Now() const { return h_->screen(); }

  std::unique_ptr<doorkit::testing::DoorHarness> h_ = std::make_unique<doorkit::testing::DoorHarness>(Info());
  screens::DisplayCodes codes_;
};

// ---- the game screen ----------------------------------------------------------

TEST_F(GameScreenTest, MrXsTownByTheRevealRule) {
  struct Case {
    std::string caller;
    int mr_x_move;
    bool shown;
  } cases[] = {
      {"Otto Wal", 1, true},   {"Otto Wal", 24, true},   {"Eva Hai", 1, false},     {"Eva Hai", 3, true},
      {"Eva Hai", 4, false},   {"Eva Hai", 24, false},   {"Eva Hai", 25, true},     {"Eva Hai", 26, true},
      {"Hans Meier", 8, true}, {"Hans Meier", 9, false}, {"Hans Meier", 26, true},
  };
  for (const Case& c : cases) {
    Reset();
    game_.Slot(1).move = static_cast<int8_t>(c.mr_x_move);
    WriteGame();
    Play(c.caller, {"Q"});
    SCOPED_TRACE(c.caller + " at Mr. X's move " + std::to_string(c.mr_x_move));
    EXPECT_TRUE(ScreenReads(Now(), 6, 52, c.shown ? "15 " : "???"));
    EXPECT_TRUE(ScreenReads(Now(), 6, 58, c.shown ? "Buxtehude   " : "UNBEKANNT !!"));
    // The detectives always.
    EXPECT_TRUE(ScreenReads(Now(), 11, 52, "128"));
    EXPECT_TRUE(ScreenReads(Now(), 11, 58, "Berlin"));
  }
}

TEST_F(GameScreenTest, TheCallersTicketsDestinationsAndTheTimeOfMrXsLastMove) {
  Play("Eva Hai", {"Q"});
  EXPECT_TRUE(ScreenReads(Now(), 7, 20, "Eva Hai"));
  EXPECT_EQ(Now().At(20, 7).attr, 0x74);  // her colour, red on light grey
  EXPECT_EQ(Now().At(20, 6).attr, 0x70);  // Mr. X black
  const char* tickets[] = {"4  ", "9  ", "12 ", "0  "};
  // Bremen: no airport, train 13 and 16, bus 13, 15 and 20, no port.
  const std::vector<std::vector<std::string>> destinations = {
      {"0", "0", "0", "0", "0"}, {"13", "16", "0", "0", "0"}, {"13", "15", "20", "0", "0"}, {"0", "0", "0", "0", "0"}};
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_TRUE(ScreenReads(Now(), 13 + kind, 22, tickets[kind]));
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(ScreenReads(Now(), 13 + kind, 51 + 6 * i, destinations[kind][i] + " "));
  }
  EXPECT_TRUE(ScreenReads(Now(), 2, 69, "0"));
  // Mr. X moved on 14.3.2026 at 18:07.
  EXPECT_TRUE(ScreenReads(Now(), 3, 68, "14"));
  EXPECT_TRUE(ScreenReads(Now(), 3, 71, "03"));
  EXPECT_TRUE(ScreenReads(Now(), 3, 74, "2026"));
  EXPECT_TRUE(ScreenReads(Now(), 4, 69, "18"));
  EXPECT_TRUE(ScreenReads(Now(), 4, 72, "07"));

  // Before his first move: 0, 0, nothing, 0, 0. A spectator has no tickets, no move number.
  WriteFile("GAME0001.TIM", " ");
  Play("Hans Meier", {"Q"});
  EXPECT_TRUE(ScreenReads(Now(), 3, 68, "0 "));
  EXPECT_TRUE(ScreenReads(Now(), 3, 71, "0 "));
  EXPECT_TRUE(ScreenReads(Now(), 3, 74, "    "));
  EXPECT_TRUE(ScreenReads(Now(), 4, 69, "0 "));
  EXPECT_TRUE(ScreenReads(Now(), 4, 72, "0 "));
  EXPECT_TRUE(ScreenReads(Now(), 13, 22, "   "));
  EXPECT_TRUE(ScreenReads(Now(), 13, 51, "   "));
  EXPECT_TRUE(ScreenReads(Now(), 2, 69, "   "));

  // A travel record that cannot be read leaves all five empty.
  std::filesystem::remove("GAME0001.TIM");
  Play("Eva Hai", {"Q"});
  EXPECT_EQ(Now().Text(3, 68, 2) + Now().Text(3, 71, 2) + Now().Text(3, 74, 4), std::string(8, ' '));
  EXPECT_EQ(Now().Text(4, 69, 2) + Now().Text(4, 72, 2), std::string(4, ' '));
}

// A game that lost its logbook, message book and travel record is played
// on: the readers say what is missing, and no move, message or time-out
// makes a file anew.
TEST_F(GameScreenTest, AGameWithoutItsBooksIsPlayedOnAndNoneIsMade) {
  for (const char* name : {"GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM"}) std::filesystem::remove(name);
  Play("Eva Hai", {"F", "x", "L", "x", "S", "Hallo\r", "R", "2", "13\r", "Q"});
  EXPECT_TRUE(h_->Showed("Fahrtenbuch nicht gefunden !"));
  EXPECT_TRUE(h_->Showed("Messagebuch nicht gefunden !"));
  EXPECT_EQ(OnDisk().Slot(2).town, 13);
  EXPECT_EQ(OnDisk().Slot(2).move, 1);
  for (int k = 3; k <= 6; ++k) game_.Slot(k).move = 1;
  game_.Slot(2) = OnDisk().Slot(2);
  WriteGame();
  Play("Otto Wal", {"R", "3", "21\r", "Q"});
  EXPECT_EQ(OnDisk().Slot(1).town, 21);
  EXPECT_EQ(OnDisk().Slot(1).move, 2);
  for (const char* name : {"GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM"}) EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(GameScreenTest, TurnControlAnswersAtTheirPlaces) {
  struct Case {
    const char* what;
    std::function<void(games::Game&)> state;
    std::string caller;
    int row, column;
    std::string text;
  } cases[] = {
      {"a game being filled", [](games::Game& g) { g.player_count = 5; g.Slot(1).move = 0; }, "Otto Wal", 17, 2,
       "      ************  Es sind erst 5 Spieler eingetragen !  ************       "},
      {"Mr. X waits for his detectives", [](games::Game&) {}, "Otto Wal", 18, 4,
       "Die Detektive haben noch nicht alle ihre Zuege gemacht"},
      {"Mr. X at 25, one detective at 24",
       [](games::Game& g) {
         for (auto& s : g.slots) s.move = 25;
         g.Slot(5).move = 24;
       },
       "Otto Wal", 18, 4, "Die Detektive haben noch nicht alle ihre Zuege gemacht"},
      {"a detective equal to Mr. X", [](games::Game& g) { g.Slot(2).move = 1; }, "Eva Hai", 18, 4,
       std::string("Der mysteriöse Unbekannte hat seinen Zug noch nicht gemacht"_cp)},
      {"a finished game", [](games::Game& g) { for (auto& s : g.slots) s.move = 26; }, "Eva Hai", 18, 19,
       "Infos im Fahrtenbuch !! - oder Zugfolge (Z)"},
  };
  for (const Case& c : cases) {
    Reset();
    c.state(game_);
    // A game being filled has fewer records.
    WriteFile(game_.files.dat, games::JoinedSlotBytes(game_));
    Play(c.caller, {"R", " ", "Q"});
    EXPECT_TRUE(ScreenReads(When(c.text), c.row, c.column, c.text)) << c.what;
    EXPECT_EQ(OnDisk().Slot(1).move, game_.Slot(1).move) << c.what;
  }
  // A spectator gets the travel agency and nothing else.
  Reset();
  Play("Hans Meier", {"R", "3", "Q"});
  EXPECT_TRUE(Shown("rbuero"));
  EXPECT_FALSE(h_->Showed("In welche Stadt"));
}

TEST_F(GameScreenTest, MoveTableShowsTheRevealMovesAndMrXsTickets) {
  // Mr. X at move 24: the game screen hides him, the move table shows 3, 8, 13, 18 and 23.
  const TicketKind kinds[] = {TicketKind::kBus, TicketKind::kTrain, TicketKind::kPlane, TicketKind::kShip};
  std::string record(games::kNewTravelRecord);
  for (int move = 1; move <= 24; ++move)
    record += games::TravelBlockText(move, kinds[move % 4], 100 + move, testing::kNow);
  WriteFile("GAME0001.TIM", record);
  game_.Slot(1).move = 24;
  WriteGame();
  Play("Eva Hai", {"Z"});
  EXPECT_TRUE(ScreenReads(Now(), 7, 8, "BAHN "));     // move 1
  EXPECT_EQ(Now().At(8, 7).attr, 0x09);
  EXPECT_TRUE(ScreenReads(Now(), 21, 8, "BUS  "));    // move 8
  EXPECT_TRUE(ScreenReads(Now(), 7, 23, "BAHN "));    // move 9
  EXPECT_TRUE(ScreenReads(Now(), 9, 23, "FLUG "));    // move 10
  EXPECT_EQ(Now().At(23, 9).attr, 0x0C);
  EXPECT_TRUE(ScreenReads(Now(), 11, 38, "BONUS"));   // move 19
  EXPECT_EQ(Now().At(38, 11).attr, 0x8A);             // blinking
  EXPECT_TRUE(ScreenReads(Now(), 21, 38, "BUS  "));   // move 24
  const std::pair<int, int> reveals[] = {{3, 10}, {8, 12}, {13, 14}, {18, 16}, {23, 18}};
  for (const auto& [move, row] : reveals) {
    EXPECT_TRUE(ScreenReads(Now(), row, 56, std::to_string(100 + move))) << move;
    EXPECT_TRUE(ScreenReads(Now(), row + 1, 56, std::string(screens::TownName(100 + move)))) << move;
  }
  EXPECT_TRUE(ScreenReads(Now(), 20, 56, "   "));  // move 25 not made
  EXPECT_TRUE(ScreenReads(Now(), 3, 70, "4 "));
  EXPECT_TRUE(ScreenReads(Now(), 5, 70, "11"));

  // After the game the end-game table shows every move and town.
  WriteFile("GAME0001.TIM", record + games::TravelBlockText(25, kinds[1], 125, testing::kNow));
  for (auto& s : game_.slots) s.move = 26;
  WriteGame();
  Play("Eva Hai", {"Z"});
  EXPECT_TRUE(ScreenReads(Now(), 2, 70, "1"));
  const std::pair<int, std::pair<int, int>> rows[] = {{1, {8, 6}}, {12, {19, 6}}, {13, {7, 46}}, {25, {19, 46}}};
  for (const auto& [move, place] : rows) {
    const auto [row, column] = place;
    EXPECT_TRUE(ScreenReads(Now(), row, column, std::string(games::TicketWord(kinds[move % 4])))) << move;
    EXPECT_TRUE(ScreenReads(Now(), row, column + 8, std::to_string(100 + move))) << move;
    EXPECT_TRUE(ScreenReads(Now(), row, column + 13, std::string(screens::TownName(100 + move)))) << move;
  }
}

TEST_F(GameScreenTest, PointsInThePlayersColours) {
  Play("Hans Meier", {"P"});
  EXPECT_TRUE(ScreenReads(Now(), 6, 21, "1 "));
  EXPECT_TRUE(ScreenReads(Now(), 6, 39, "1 "));
  for (int k = 1; k <= 6; ++k) {
    const int row = 7 + 2 * k;
    EXPECT_TRUE(ScreenReads(Now(), row, 29, testing::kNames[static_cast<std::size_t>(k - 1)]));
    EXPECT_TRUE(ScreenReads(Now(), row, 62, std::to_string(game_.Slot(k).score)));
    EXPECT_EQ(Now().At(62, row).attr, 0x70 | kPlayerColours[k]) << k;
  }
}

// ---- maps -----------------------------------------------------------------------

TEST_F(GameScreenTest, MapMarkersByTheRevealRuleInSlotOrder) {
  // Mr. X in 15 Buxtehude, marked at column 48, row 13 of map 1.
  struct Case {
    const char* what;
    std::string caller;
    int mr_x_move;
    int eva_town;
    int attr;  // of the marker at Buxtehude; 0: no marker
  } cases[] = {
      {"a detective after Mr. X's 4th move", "Eva Hai", 4, 14, 0},
      {"after his 8th", "Eva Hai", 8, 14, 0xF0},
      {"after his 25th", "Eva Hai", 25, 14, 0xF0},
      {"Mr. X himself", "Otto Wal", 4, 14, 0xF0},
      {"a detective in his town hides him", "Otto Wal", 4, 15, 0xF4},
      {"and shows without him", "Eva Hai", 4, 15, 0xF4},
  };
  for (const Case& c : cases) {
    game_.Slot(1).move = static_cast<int8_t>(c.mr_x_move);
    game_.Slot(2).town = static_cast<uint8_t>(c.eva_town);
    ShowMap(h_->door(), game_, c.caller, 1);
    const doorkit::Cell& cell = Now().At(48, 13);
    EXPECT_EQ(cell.ch == 0xEA ? cell.attr : 0, c.attr) << c.what;
    if (c.eva_town == 14) {
      EXPECT_EQ(Now().At(36, 13).ch, 0xEA) << c.what;
      EXPECT_EQ(Now().At(36, 13).attr, 0xF4) << c.what;
    }
  }
}

TEST_F(GameScreenTest, KShowsTheCallersMapAndBrowses) {
  // Eva in Bremen: map 1; "-" is ignored, 3 shows map 3, Q ends; then 9 ends at once.
  Play("Eva Hai", {"K", "-", "3", "Q", "K", "9", "Q"});
  const int first = FrameOf("karte1");
  const int third = FrameOf("karte3");
  ASSERT_GE(first, 0);
  ASSERT_GE(third, 0);
  EXPECT_LT(first, third);
  EXPECT_GE(FrameOf("karte1", false, third), 0);  // the second K
  // A detective with no town has no map; the browser starts all the same.
  game_.Slot(2).town = 0;
  WriteGame();
  Play("Eva Hai", {"K", "5", "X", "Q"});
  EXPECT_FALSE(Shown("karte1"));
  EXPECT_TRUE(Shown("karte5"));
}

// ---- travel -----------------------------------------------------------------------

TEST_F(GameScreenTest, TicketsAreCheckedBeforeStationsAndOnlyListedDestinationsServed) {
  game_.Slot(2).Tickets(TicketKind::kPlane) = 0;
  WriteGame();
  Play("Eva Hai", {"R", "1", "Q"});
  EXPECT_TRUE(Reads(18, 4, "Sie besitzen keinen Gutschein fuer ein Flugticket"));

  Reset();
  Play("Eva Hai", {"R", "1", "3", "\r", "3", "0\r", "3", "190\r", "3", "13\r", "Q"});
  EXPECT_TRUE(Reads(18, 4, "Hier gibt es keinen Flughafen"));
  const doorkit::Screen asked = When("In welche Stadt moechten sie reisen  ?");
  EXPECT_TRUE(ScreenReads(asked, 6, 38, "[13 ] [Oldenburg...........]"));
  EXPECT_TRUE(ScreenReads(asked, 8, 38, "[20 ] [Osnabr\x81""ck...........]"));
  EXPECT_TRUE(ScreenReads(asked, 10, 38, "[0  ] [....................]"));
  for (int nth = 1; nth <= 3; ++nth)  // empty, 0, 190
    EXPECT_TRUE(ScreenReads(When("Dorthin faehrt kein Bus !", nth), 18, 4, "Dorthin faehrt kein Bus !")) << nth;
  EXPECT_EQ(OnDisk().Slot(2).town, 13);
  EXPECT_EQ(OnDisk().Slot(2).move, 1);
}

TEST_F(GameScreenTest, SurrenderQuestionOncePerDetectiveInSlotOrder) {
  const auto two_in_hamburg = [this] {
    Reset();
    for (int k = 2; k <= 6; ++k) game_.Slot(k).move = 1;
    game_.Slot(3).town = 16;
    game_.Slot(4).town = 16;
    WriteGame();
  };
  // Emptied for Uwe Ast, "N" for Ina Bach: the warning, and Mr. X stays.
  two_in_hamburg();
  const std::string files = AllFiles();
  Play("Otto Wal", {"R", "3", "16\r", "\b\r", "\r", "x", "x", "x", "Q"});
  EXPECT_TRUE(ScreenReads(When("Uwe Ast ergeben ?"), 18, 3, "Wollen Sie sich, dem Detektiv, Uwe Ast ergeben ?"));
  EXPECT_TRUE(ScreenReads(When("Ina Bach ergeben ?"), 18, 3, "Wollen Sie sich, dem Detektiv, Ina Bach ergeben ?"));
  EXPECT_TRUE(ScreenReads(When("ACHTUNG !!!"), 18, 3, "Ist auch besser so :-) doch ACHTUNG !!!"));
  EXPECT_TRUE(ScreenReads(When("geloescht !!"), 18, 3, "ausweichen koennen werden Sie aus den GAMES geloescht !!"));
  EXPECT_EQ(AllFiles(), files);

  // Emptied for both: he moves in with them.
  two_in_hamburg();
  Play("Otto Wal", {"R", "3", "16\r", "\b\r", "\b\r", "Q"});
  EXPECT_TRUE(Reads(14, 62, "ZIEL GECHECKT "));
  EXPECT_EQ(OnDisk().Slot(1).town, 16);
  EXPECT_EQ(OnDisk().Slot(1).move, 2);

  // "J" for the first: he gives himself up to Uwe Ast.
  two_in_hamburg();
  Play("Otto Wal", {"R", "3", "16\r", "J\r", " ", " ", "Q"});
  EXPECT_TRUE(Shown("AUFGEBEN"));
  EXPECT_TRUE(OnDisk().Over());
  EXPECT_EQ(OnDisk().Slot(3).score - OnDisk().Slot(4).score, 500);
}

TEST_F(GameScreenTest, MrXsMoveIsCheckedThenAnimatedInAnAnimatedMode) {
  for (int k = 2; k <= 6; ++k) game_.Slot(k).move = 1;
  WriteGame();
  Play("Otto Wal", {"R", "3", "21\r", "Q"}, {}, /*animated=*/true);
  // After the message line is cleared the cursor stands at its end.
  EXPECT_TRUE(ScreenReads(When("ZIEL GECHECKT "), 18, 79, "ZI"));
  ASSERT_GE(FrameOf("busani", /*first_frame=*/true), 0);
  EXPECT_LT(h_->FrameWith("ZIEL GECHECKT "), FrameOf("busani", /*first_frame=*/true));
  EXPECT_EQ(OnDisk().Slot(1).town, 21);
}

TEST_F(GameScreenTest, ExchangeThenAMoveWithTheNewTicket) {
  // Two plane tickets for a ship ticket, and Eva goes on from a port.
  game_.Slot(2).town = 2;  // Cuxhaven
  WriteGame();
  Play("Eva Hai", {"R", "S", "E", "R", "S", "A", "R", "4", "16\r", "Q"});
  EXPECT_TRUE(Reads(16, 5, "Du hast kein Schiffticket"));
  EXPECT_TRUE(Reads(16, 5, "Tickets wurden umgetauscht :-))"));
  const games::Game game = OnDisk();
  EXPECT_EQ(game.Slot(2).tickets, (std::array<uint8_t, 4>{2, 9, 12, 0}));
  EXPECT_EQ(game.Slot(2).town, 16);
  EXPECT_EQ(game.Slot(1).Tickets(TicketKind::kShip), 3);
}

// One plane ticket and 253 bus tickets: B would give 257, and says so.
TEST_F(GameScreenTest, AnExchangePastTheCeilingOf255HasItsOwnText) {
  game_.Slot(2).tickets = {1, 9, 253, 0};
  WriteGame();
  Play("Eva Hai", {"R", "S", "B", "Q"});
  EXPECT_TRUE(Reads(16, 5, "Mehr als 255 Bustickets gehen nicht"));
  EXPECT_FALSE(h_->Showed("Du hast keine Flugtickets"));
  EXPECT_EQ(OnDisk().Slot(2).tickets, (std::array<uint8_t, 4>{1, 9, 253, 0}));
}

// ---- capture and escape -----------------------------------------------------------

TEST_F(GameScreenTest, CaptureScreensComeAfterTheEndIsStored) {
  // The caller hangs up at each of the three screens: the game is over and scored once.
  for (int keys = 0; keys <= 3; ++keys) {
    Reset();
    std::vector<std::string> script = {"R", "3", "15\r"};
    for (int i = 0; i < keys; ++i) script.push_back(" ");
    Play("Eva Hai", script);
    SCOPED_TRACE(keys);
    EXPECT_TRUE(ScreenReads(When("gefasst"), 20, 23, "Sie haben MR.X gefasst"));
    EXPECT_TRUE(OnDisk().Over());
    EXPECT_EQ(PlayerNamed("Eva Hai").detective.games, 1);
    EXPECT_EQ(PlayerNamed("Otto Wal").mrx.games, 1);
    EXPECT_EQ(Shown("knast"), keys >= 1);
    EXPECT_EQ(Shown("gameover"), keys >= 2);
  }
}

TEST_F(GameScreenTest, EscapeOfferAtItsPlacesAndColours) {
  for (auto& s : game_.slots) s.move = 25;
  WriteGame();
  Play("Otto Wal", {"R", " ", " ", " ", "Q"});
  const doorkit::Screen offer = When("Nuetzen Sie die Chance ihres Lebens zur Flucht :-)");
  EXPECT_TRUE(ScreenReads(offer, 2, 71, "SONDER-"));
  EXPECT_EQ(offer.At(71, 2).attr & 0x8F, 0x8F);
  EXPECT_TRUE(ScreenReads(offer, 8, 71, "TAHITI"));
  EXPECT_EQ(offer.At(71, 8).attr & 0x8F, 0x8E);
  EXPECT_TRUE(ScreenReads(offer, 13, 71, "1 Flug-"));
  EXPECT_TRUE(ScreenReads(offer, 14, 71, "ticket"));
  EXPECT_TRUE(ScreenReads(offer, 18, 4, "Nuetzen Sie die Chance ihres Lebens zur Flucht :-)"));
  EXPECT_TRUE(Shown("GEWONNEN"));
  EXPECT_TRUE(OnDisk().Over());
  EXPECT_EQ(OnDisk().Slot(1).score, 2500 + 265 + 1000);
}

TEST_F(GameScreenTest, AMoveThatCannotBeSavedIsToldAndLogged) {
  static std::atomic<bool> fail{true};
  doorkit::SetRewriteStepHook([](int step) {
    if (step == 0 && fail.exchange(false)) doorkit::ThrowIoError(ENOSPC, true, "test: disk full");
  });
  const std::string files = AllFiles();
  Play("Uwe Ast", {"R", "3", "25\r", " ", "Q"});
  doorkit::SetRewriteStepHook(nullptr);
  EXPECT_TRUE(ScreenReads(When("Informiere Sysop"), 18, 4, "Zug kann nicht gespeichert werden - Informiere Sysop"));
  EXPECT_NE(h_->Log().find("disk full"), std::string::npos);
  EXPECT_EQ(AllFiles(), files);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (doorkit::IsTemporaryName(entry.path().filename().string())) std::filesystem::remove(entry.path());
}

// ---- the gamble -------------------------------------------------------------------

TEST_F(GameScreenTest, GambleReelsAndPrize) {
  Play("Uwe Ast", {"R", "G", "B", " ", " ", " ", " ", " ", " ", "Q"}, {3, 1, 4, 1, 5});
  const doorkit::Screen paid = When("Du gewinnst ein Bahnticket");
  const int digits[] = {3, 1, 4, 1, 5};
  for (int reel = 0; reel < 5; ++reel)
    for (int row = 0; row < 3; ++row)
      EXPECT_TRUE(ScreenReads(paid, 3 + row, 36 + 9 * reel, std::string(DigitGlyphRow(digits[reel], row))))
          << reel << " " << row;
  EXPECT_TRUE(Reads(18, 35, "CHECKING"));
  EXPECT_TRUE(ScreenReads(paid, 22, 25, "Du gewinnst ein Bahnticket"));
  // The win animation through the display codes: twelve blanks, then the art.
  EXPECT_TRUE(ScreenReads(paid, 15, 1, std::string(12, ' ') + "\xDC\xDF"));
  EXPECT_EQ(OnDisk().Slot(3).tickets, (std::array<uint8_t, 4>{4, 10, 11, 0}));
  EXPECT_EQ(h_->random().last_seed(), 0u);  // the call's one generator, never seeded again

  // Once per logbook entry.
  Play("Uwe Ast", {"R", "G", "B", "Q"});
  EXPECT_TRUE(Reads(1, 1, "Einmal ist genug :-(("));

  // 00000 shows where Mr. X is; nothing wins no animation.
  Play("Ina Bach", {"R", "G", "B", " ", " ", " ", " ", " ", " ", "Q"}, {0, 0, 0, 0, 0});
  EXPECT_TRUE(ScreenReads(When("Ort Nr."), 22, 25, "Der Standort des Unbekannten ist Ort Nr."));
  EXPECT_TRUE(h_->Showed("Ort Nr.15"));
  Play("Kai Dorn", {"R", "G", "B", " ", " ", " ", " ", " ", " ", "Q"}, {9, 9, 9, 9, 9});
  EXPECT_TRUE(Reads(22, 25, "Du gewinnst leider nur ein Busticket"));
  EXPECT_EQ(When("leider nur ein Busticket").At(13, 15).ch, ' ');
}

TEST_F(GameScreenTest, GambleRefusals) {
  // As many tickets as moves are left: at move 20, four are too few, five enough.
  game_.Slot(3).move = 20;
  game_.Slot(3).tickets = {0, 0, 4, 0};
  game_.Slot(1).move = 21;
  for (int k : {2, 4, 5, 6}) game_.Slot(k).move = 21;
  WriteGame();
  Play("Uwe Ast", {"R", "G", "Q"});
  EXPECT_TRUE(ScreenReads(When("uebrig !"), 2, 2, "Du haettest dann zu wenig Tickets uebrig !"));
  game_.Slot(3).tickets = {1, 0, 4, 0};
  WriteGame();
  Play("Uwe Ast", {"R", "G", "Q", "Q"});
  EXPECT_TRUE(Shown("gambler"));

  // Mr. X, before anything else.
  Reset();
  for (int k = 2; k <= 6; ++k) game_.Slot(k).move = 1;
  WriteGame();
  Play("Otto Wal", {"R", "G", "B", " ", "Q"});
  EXPECT_TRUE(ScreenReads(When("mehr Tickets ??"), 22, 2, "Was willst du denn hier ?? --NOCH-- mehr Tickets ??"));
  // A detective without bus tickets.
  game_.Slot(4).tickets = {4, 9, 0, 12};  // enough tickets, but no bus ticket
  game_.Slot(4).move = 0;
  WriteGame();
  Play("Ina Bach", {"R", "G", "B", " ", "Q"});
  EXPECT_TRUE(ScreenReads(When("Bustickets mehr"), 22, 25, "Du hast keine Bustickets mehr"));
}

}  // namespace
}  // namespace play
