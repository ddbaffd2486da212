// Six callers, one after another, call the built door over a pty: the first
// starts a game with key N, five more join it with key M, and the last one
// opens it with key W and reads the logbook with F.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/caller.h"
#include "games/gamerecord.h"

namespace play {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;

class SixCallersThroughTheDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install_->WriteFile("vemofang.cf1", install_->NodeConfig(1));
  }

  /// Starts a call of `first` `last` and brings it to the main menu.
  std::unique_ptr<Caller> CallToMenu(const std::string& first, const std::string& last) {
    install_->WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", first, last, 1));
    auto c = Caller::Start({.program = install_->program_path(),
                            .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                            .cwd = install_->dir()});
    EXPECT_TRUE(c->Answer("Welche Grafikdarstellung", "1"));
    EXPECT_TRUE(c->Answer("Version 1.2", "x"));
    EXPECT_TRUE(c->WaitReady());
    return c;
  }

  void Goodbye(Caller& c) {
    c.Type("q");
    EXPECT_TRUE(c.WaitFor("...bis zum naechsten Mal !"));
    EXPECT_EQ(c.WaitExit(), 0);
  }

  std::unique_ptr<DoorInstallation> install_;
};

TEST_F(SixCallersThroughTheDoor, StartFillAndReadTheLogbook) {
  const std::pair<std::string, std::string> callers[] = {{"Otto", "Wal"},  {"Eva", "Hai"},  {"Uwe", "Ast"},
                                                         {"Ina", "Bach"}, {"Kai", "Dorn"}, {"Lea", "Eck"}};
  {
    auto c = CallToMenu(callers[0].first, callers[0].second);
    EXPECT_EQ(c->screen().Text(6, 17, 3), "\xFE  ") << c->screen().Dump();  // no game: the marker only
    c->Type("n");
    ASSERT_TRUE(c->Answer("Spiel : 1 ist initialisiert", "x")) << c->screen().Dump();
    ASSERT_TRUE(c->WaitFor("Otto Wal, du bist Spieler Nr.1 in diesem Game", 22, 11));
    c->Type("x");
    Goodbye(*c);
  }
  for (int k = 2; k <= 6; ++k) {
    const std::string name = callers[k - 1].first + " " + callers[k - 1].second;
    auto c = CallToMenu(callers[k - 1].first, callers[k - 1].second);
    // The main screen lists the game among all games and as waiting with k - 1 players.
    EXPECT_EQ(c->screen().Text(6, 17, 5), "1  \xFE ") << c->screen().Dump();
    EXPECT_EQ(c->screen().Text(9 + k - 1, 17, 2), "1 ") << c->screen().Dump();
    EXPECT_EQ(c->screen().Text(15, 17, 2), "  ") << c->screen().Dump();
    c->Type("m");
    ASSERT_TRUE(c->WaitFor("<", 19, 48));
    c->Type("1\r");
    ASSERT_TRUE(c->WaitFor(name + ", du bist Spieler Nr." + std::to_string(k) + " in diesem Game", 22, 11));
    c->Type("x");
    Goodbye(*c);
  }

  games::Game game;
  games::ParseGameRecord(install_->ReadFile("GAME0001.DAT"), game);
  ASSERT_EQ(game.player_count, 6);
  for (int k = 1; k <= 6; ++k)
    EXPECT_EQ(game.Slot(k).name, callers[k - 1].first + " " + callers[k - 1].second);
  std::string log = install_->ReadFile("GAME0001.LOG");
  EXPECT_EQ(log.rfind("Fahrtenbuch für Spiel : 1\r\n"_cp, 0), 0u);
  EXPECT_NE(log.find("Lea Eck beschliesst am "), std::string::npos);
  EXPECT_NE(log.find("Das Spiel kann beginnen, der Unbekannte muss den ersten Zug machen\r\n"), std::string::npos);
  EXPECT_EQ(install_->ReadFile("GAME0001.TIM"), " ");

  // The last detective opens the game and reads the logbook.
  auto c = CallToMenu("Lea", "Eck");
  // Full: no longer waiting; hers, brown and not blinking, since Mr. X moves first.
  for (int row = 10; row <= 14; ++row) EXPECT_EQ(c->screen().Text(row, 17, 2), "  ") << "row " << row;
  EXPECT_EQ(c->screen().Text(15, 17, 2), "1 ") << c->screen().Dump();
  EXPECT_EQ(c->screen().At(17, 15).attr, 0x76);
  c->Type("w");
  ASSERT_TRUE(c->WaitFor("<", 19, 48));
  c->Type("1\r");
  c->Type("f");
  ASSERT_TRUE(c->WaitFor("Fahrtenbuch für Spiel : 1"_cp, 6, 1));
  EXPECT_TRUE(c->WaitFor("Das Spiel kann beginnen", 15, 1));
  c->Type("x");
  c->Type("q");
  Goodbye(*c);
}

// A running game whose logbook is gone, as the start-up finds it: listed,
// opened, its reader says so, and a move is stored without a logbook made.
TEST(ThroughTheDoor, AGameThatLostItsLogbookIsPlayedOnWithoutOne) {
  DoorInstallation install(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
  install.WriteFile("vemofang.cf1", install.NodeConfig(1, /*countdown=*/13));  // no time-outs on any weekday
  const std::string names[] = {"Mara Xander", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
  std::string record;
  for (int k = 1; k <= 6; ++k) {
    games::GameSlot slot;
    slot.slot = static_cast<uint8_t>(k);
    slot.name = names[k - 1];
    slot.move = static_cast<int8_t>(k == 1 ? 4 : 3);
    slot.town = static_cast<uint8_t>(k == 2 ? 14 : 100 + k);  // Eva Hai in Bremen: trains to 13 and 16
    slot.tickets = {4, 9, 12, 0};
    const auto bytes = games::PackSlot(slot);
    record.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  install.WriteFile("GAME0001.DAT", record);
  install.WriteFile("GAME0001.MSG", "Messagebuch\r\n");
  std::string travel(" ");
  for (int move = 1; move <= 4; ++move) travel += games::TravelBlockText(move, screens::TicketKind::kTrain, 102, {});
  install.WriteFile("GAME0001.TIM", travel);
  install.WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Eva", "Hai", 1));

  auto c = Caller::Start({.program = install.program_path(),
                          .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                          .cwd = install.dir()});
  ASSERT_TRUE(c->Answer("Welche Grafikdarstellung", "1")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Version 1.2", "x")) << c->screen().Dump();
  // Listed among all games and as hers.
  ASSERT_TRUE(c->WaitFor("1  \xFE", 6, 17)) << c->screen().Dump();
  EXPECT_EQ(c->screen().Text(15, 17, 2), "1 ");
  ASSERT_TRUE(c->Answer("Deine Spiele", "w")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer(">\xFE\xFE<", "1\r")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Dein Zug Nr. 3", "f")) << c->screen().Dump();
  ASSERT_TRUE(c->WaitFor("Fahrtenbuch nicht gefunden !")) << c->screen().Dump();
  int row = 1;
  while (row < 23 && c->screen().RowText(row).find("Fahrtenbuch nicht gefunden !") == std::string::npos) ++row;
  // The empty line between them (the page's binding stands in column 80).
  EXPECT_EQ(c->screen().Text(row + 1, 1, 79), std::string(79, ' ')) << c->screen().Dump();
  EXPECT_EQ(c->screen().Text(row + 2, 1, 17), "Informiere Sysop ") << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Informiere Sysop", "x")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Dein Zug Nr. 3", "r")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Was darf es sein?", "2")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("In welche Stadt moechten sie reisen  ?", "13\r")) << c->screen().Dump();
  ASSERT_TRUE(c->WaitFor("Oldenburg", 7, 58)) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Dein Zug Nr. 4", "q")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Deine Spiele", "q")) << c->screen().Dump();
  EXPECT_TRUE(c->WaitFor("...bis zum naechsten Mal !")) << c->screen().Dump();
  EXPECT_EQ(c->WaitExit(), 0);

  games::Game game;
  games::ParseGameRecord(install.ReadFile("GAME0001.DAT"), game);
  EXPECT_EQ(game.Slot(2).town, 13);
  EXPECT_EQ(game.Slot(2).move, 4);
  EXPECT_FALSE(std::filesystem::exists(install.dir() + "/GAME0001.LOG"));
  EXPECT_NE(install.ReadFile("DOORKIT.LOG").find("GAME0001.LOG is missing: game 1 is played on without it"),
            std::string::npos);
}

// The door's own draws follow the seed a test gives it: Mr. X's start town
// is the same for the same seed, and not for every seed.
TEST(SeededDoor, TheSameSeedDrawsTheSameStartTown) {
  auto start_town = [](uint64_t seed) {
    DoorInstallation install(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install.WriteFile("vemofang.cf1", install.NodeConfig(1));
    install.WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", "Otto", "Wal", 1));
    auto c = Caller::Start({.program = install.program_path(),
                            .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                            .cwd = install.dir(),
                            .random_seed = seed});
    EXPECT_TRUE(c->Answer("Welche Grafikdarstellung", "1"));
    EXPECT_TRUE(c->Answer("Version 1.2", "x"));
    EXPECT_TRUE(c->Answer("bersicht aller Spiele", "n"));
    EXPECT_TRUE(c->WaitFor("Spiel : 1 ist initialisiert"));
    games::Game game;
    games::ParseGameRecord(install.ReadFile("GAME0001.DAT"), game);
    return static_cast<int>(game.Slot(1).town);
  };
  const int town = start_town(4711);
  EXPECT_GE(town, 1);
  EXPECT_EQ(start_town(4711), town);
  int others_differ = 0;
  for (uint64_t seed : {1, 2, 3}) others_differ += start_town(seed) != town;
  EXPECT_GT(others_differ, 0);
}

}  // namespace
}  // namespace play
