// Whole games through the built door: six callers on six nodes, online at
// the same time, start a game, fill it and play it to each of its three
// ends. The detectives of a round press their keys on their nodes at the
// same moment, and in the escape game Mr. X plays on two nodes at once.
// Then the files: the game record, the logbook, the travel record, the
// player file and both best lists.
//
// The start towns are the doors' own draws, seeded from the seed the test
// prints; each player's moves are chosen from the game on disk
// (play/test_planner.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/caller.h"
#include "doorkit/testing/screen_assert.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "games/textfile.h"
#include "play/rules.h"
#include "play/test_planner.h"
#include "players/best_lists.h"
#include "players/player_record.h"

namespace play {
namespace {

using doorkit::operator""_cp;
using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;
using doorkit::testing::ScreenReads;
using testing::Aim;

struct Person {
  std::string first, last;
  std::string name() const { return first + " " + last; }
};
const Person kPeople[] = {{"Otto", "Wal"}, {"Eva", "Hai"}, {"Uwe", "Ast"}, {"Ina", "Bach"}, {"Kai", "Dorn"}, {"Lea", "Eck"}};

class WholeGames : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    for (int node = 1; node <= 7; ++node)
      install_->WriteFile("vemofang.cf" + std::to_string(node), install_->NodeConfig(node));
    install_->WriteFile("VEMOFANG.MYS", "");
    install_->WriteFile("VEMOFANG.DET", "");
    // The doors' draws (start towns, reels) come from a seed of their own
    // each call, made from this one: the same seed plays the same game.
    const char* given = std::getenv("VEMO_STRESS_SEED");
    seed_ = given != nullptr ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::printf("seed %llu (VEMO_STRESS_SEED replays it)\n", static_cast<unsigned long long>(seed_));
  }

  /// A call of `who` on `node`, in the graphics mode `mode` ("1" to "4"), up to the main menu.
  std::unique_ptr<Caller> Call(int node, const Person& who, const std::string& mode) {
    const std::string n = std::to_string(node);
    install_->WriteFile("DORINFO" + n + ".DEF", DoorInstallation::Dorinfo("Testbox", who.first, who.last, 1));
    auto c = Caller::Start({.program = install_->program_path(),
                            .args = {"-N", n, "-D", "DORINFO" + n + ".DEF", "--no-pause"},
                            .cwd = install_->dir(),
                            .random_seed = seed_ * 100 + static_cast<uint64_t>(++calls_)});
    EXPECT_TRUE(c->Answer("Welche Grafikdarstellung", mode));
    if (mode == "3" || mode == "4") c->screen().SetAvatar(true);
    EXPECT_TRUE(c->Answer("Version 1.2", "x"));
    EXPECT_TRUE(c->WaitFor("bersicht aller Spiele"));
    return c;
  }

  /// Otto starts game 1 on node 1, the others join it on nodes 2 to 6; all
  /// open it and stay on its game screen. Node k plays slot k.
  void StartAndFill() {
    const char* modes[] = {"1", "2", "1", "3", "4", "1"};
    for (int k = 1; k <= 6; ++k) {
      nodes_.push_back(Call(k, kPeople[k - 1], modes[k - 1]));
      Caller& c = *nodes_.back();
      if (k == 1) {
        c.Type("n");
        ASSERT_TRUE(c.Answer("Spiel : 1 ist initialisiert", "x"));
      } else {
        c.Type("m");
        c.Type("1\r");
      }
      ASSERT_TRUE(c.WaitFor(kPeople[k - 1].name() + ", du bist Spieler Nr." + std::to_string(k) + " in diesem Game"));
      c.Type("x");
      ASSERT_TRUE(c.WaitReady());
    }
    for (auto& c : nodes_) Open(*c);
  }
  static void Open(Caller& c) {
    c.Type("w");
    c.Type("1\r");
    EXPECT_TRUE(c.WaitFor("Meldungen des Spiels"));
  }

  games::Game Game() const {
    games::Game game;
    game.files = games::FilesOf(1);
    games::ParseGameRecord(install_->ReadFile("GAME0001.DAT"), game);
    return game;
  }

  /// Every caller types his bursts in step with the others: burst i on all
  /// nodes, then each node is waited for until it waits for keys again.
  static void InStep(const std::vector<std::pair<Caller*, std::vector<std::string>>>& moves) {
    std::size_t longest = 0;
    for (const auto& [c, keys] : moves) longest = std::max(longest, keys.size());
    for (std::size_t i = 0; i < longest; ++i) {
      std::vector<std::pair<Caller*, std::string>> burst;
      std::vector<Caller*> typed;
      for (const auto& [c, keys] : moves)
        if (i < keys.size()) {
          burst.push_back({c, keys[i]});
          typed.push_back(c);
        }
      Caller::TypeInStep(burst);
      Caller::WaitReadyAll(typed);
    }
  }

  /// One round: Mr. X's move (also on `second_mr_x`, at the same moment,
  /// when given), then the five detectives at once. Returns false when the
  /// game ended in it.
  bool Round(Aim aim, Caller* second_mr_x = nullptr) {
    games::Game before = Game();
    const testing::Plan mr_x = testing::PlanMove(before, 1, aim);
    std::vector<std::pair<Caller*, std::vector<std::string>>> first = {{nodes_[0].get(), testing::Keys(mr_x)}};
    if (second_mr_x != nullptr && mr_x.questions == 0) {
      first.push_back({second_mr_x, testing::Keys(mr_x)});
      ++double_rounds_;
    }
    InStep(first);
    const games::Game after_mr_x = Game();
    if (after_mr_x.Over()) return false;
    EXPECT_EQ(after_mr_x.Slot(1).move, before.Slot(1).move + 1) << "Mr. X moves once";
    // A detective's screen shows Mr. X only after his reveal moves.
    CheckRevealOnNextPass(after_mr_x);

    std::vector<std::pair<Caller*, std::vector<std::string>>> detectives;
    for (int k = 2; k <= 6; ++k) detectives.push_back({nodes_[k - 1].get(), testing::Keys(testing::PlanMove(after_mr_x, k, aim))});
    InStep(detectives);
    const games::Game after = Game();
    if (after.Over()) return false;
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(after.Slot(k).move, after_mr_x.Slot(1).move) << "detective " << k;
    return true;
  }

  void CheckRevealOnNextPass(const games::Game& game) {
    // The screen she looks at was drawn before Mr. X moved: a view and back
    // draws it afresh.
    Caller& eva = *nodes_[1];  // ANSI
    eva.Type("p");
    eva.Type("x");
    ASSERT_TRUE(eva.WaitFor("Meldungen des Spiels"));
    const bool shown = ShownOnGameScreen(game.Slot(1).move);
    EXPECT_TRUE(ScreenReads(eva.screen(), 6, 52, shown ? std::to_string(game.Slot(1).town) : "???"))
        << "Mr. X's move " << int(game.Slot(1).move);
  }

  /// Everyone leaves the game screen and the door.
  void Goodbye() {
    for (auto& c : nodes_) {
      // A blank ends a screen still waiting for a key and means nothing on the game screen.
      c->Type(" q");
      c->Type("q");
      EXPECT_TRUE(c->WaitFor("...bis zum naechsten Mal !")) << c->screen().Dump();
      EXPECT_EQ(c->WaitExit(), 0);
    }
  }

  /// The files after a game's end: all slots at 26 with `final_scores`,
  /// the logbook holding `last_lines` and ending with "GAME OVER", each player's statistics counting
  /// the game once, the best lists holding the results that get in.
  void CheckEnd(const std::array<int, 6>& final_scores, const std::string& last_lines) {
    const games::Game game = Game();
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(game.Slot(k).move, 26) << k;
      EXPECT_EQ(game.Slot(k).score, final_scores[static_cast<std::size_t>(k - 1)]) << k;
    }
    const std::string log = install_->ReadFile("GAME0001.LOG");
    const std::string game_over = games::RuleLine() + "\r\nGAME OVER\r\n";
    ASSERT_GE(log.size(), game_over.size());
    EXPECT_EQ(log.substr(log.size() - game_over.size()), game_over);
    EXPECT_NE(log.find(last_lines), std::string::npos) << last_lines;
    // Every move of Mr. X once in the travel record and the logbook.
    auto blocks = games::ParseTravelRecord(install_->ReadFile("GAME0001.TIM"));
    if (blocks.size() == 1 && blocks[0][1].empty()) blocks.clear();  // the new record's blank alone
    int zug = 0;
    for (const std::string& line : games::SplitTextLines(log, 255)) zug += line.rfind("ZUG NR. ", 0) == 0;
    const int mr_x_moves = static_cast<int>(blocks.size());
    EXPECT_EQ(zug, mr_x_moves);
    for (int m = 1; m <= mr_x_moves; ++m)
      EXPECT_EQ(blocks[static_cast<std::size_t>(m - 1)][0], (m == 1 ? " " : "") + std::to_string(m));

    const auto records = players::ParsePlayerFile(install_->ReadFile("PLAYERS.DAT"));
    ASSERT_EQ(records.size(), 6u);
    for (const players::PlayerRecord& r : records) {
      const int slot = game.SlotOf(r.Name());
      ASSERT_NE(slot, 0) << r.Name();
      const players::RoleStats& stats = slot == 1 ? r.mrx : r.detective;
      EXPECT_EQ(stats.games, 1) << r.Name();
      EXPECT_EQ(stats.sum, final_scores[static_cast<std::size_t>(slot - 1)]) << r.Name();
    }
    // Empty lists at first: a result gets in when it beats an empty entry (0).
    const auto mys = players::ParseBestList(install_->ReadFile("VEMOFANG.MYS"));
    ASSERT_EQ(mys.size(), 10u);
    if (final_scores[0] > 0) EXPECT_EQ(mys[0], (players::BestListEntry{"Otto Wal", std::to_string(final_scores[0])}));
    else EXPECT_EQ(mys[0].name, "");
    const auto det = players::ParseBestList(install_->ReadFile("VEMOFANG.DET"));
    for (int k = 2; k <= 6; ++k) {
      int found = 0;
      for (const auto& e : det) found += e.name == game.Slot(k).name && e.score == std::to_string(final_scores[static_cast<std::size_t>(k - 1)]);
      EXPECT_EQ(found, 1) << game.Slot(k).name;
    }
  }

  /// The final scores as the files tell them: Mr. X made as many moves as
  /// the travel record has blocks of moves; a detective as many, if his move line
  /// follows Mr. X's last move in the logbook, else one fewer. Then the
  /// tickets of the final record and the bonuses of `ending`.
  std::array<int, 6> ScoresFromTheFiles(Ending ending, int concerned) const {
    games::Game game = Game();
    int mr_x_moves = 0;  // a new game's record holds one blank: no block of a move
    for (const auto& block : games::ParseTravelRecord(install_->ReadFile("GAME0001.TIM")))
      mr_x_moves += block[1].empty() ? 0 : 1;
    const std::string log = install_->ReadFile("GAME0001.LOG");
    const std::size_t last = log.rfind("ZUG NR. ");
    const std::string since = last == std::string::npos ? log : log.substr(last);
    std::array<int, 6> scores{};
    for (int k = 1; k <= 6; ++k) {
      games::GameSlot s = game.Slot(k);
      const bool moved = k == 1 || mr_x_moves == 0 || since.find(s.name + " benutzt am ") != std::string::npos;
      s.move = static_cast<int8_t>(moved ? mr_x_moves : mr_x_moves - 1);
      int bonus = 0;
      if (ending == Ending::kEscape) bonus = k == 1 ? 1000 : 0;
      else bonus = (k == 1 ? -1000 : 500) + (k == concerned ? 500 : 0);
      scores[static_cast<std::size_t>(k - 1)] = games::SlotScore(k, s) + bonus;
    }
    return scores;
  }

  std::unique_ptr<DoorInstallation> install_;
  std::vector<std::unique_ptr<Caller>> nodes_;
  int double_rounds_ = 0;
  uint64_t seed_ = 0;
  int calls_ = 0;
};

TEST_F(WholeGames, EscapeAfter25MovesWithMrXOnTwoNodes) {
  StartAndFill();
  // Mr. X also on node 7, on his game screen too.
  auto second = Call(7, kPeople[0], "3");
  const std::string wait = "Die Detektive haben noch nicht alle ihre Zuege gemacht";
  for (Caller* c : {nodes_[0].get(), second.get()})
    for (const char* text : {wait.c_str(), "TAHITI", "Infos im Fahrtenbuch !! - oder Zugfolge (Z)"}) c->Watch(text);
  Open(*second);
  for (int round = 1; round <= 25; ++round) ASSERT_TRUE(Round(Aim::kEscape, second.get())) << "round " << round;
  // Each round one of his two nodes stored the move, the other was told to wait.
  EXPECT_EQ(nodes_[0]->TimesShown(wait) + second->TimesShown(wait), double_rounds_);
  EXPECT_GT(double_rounds_, 20);

  // All detectives have made their 25th move: Mr. X's next turn is the
  // escape, pressed on both nodes at once. One shows the offer, the other
  // that the game is over.
  InStep({{nodes_[0].get(), {"r"}}, {second.get(), {"r"}}});
  const bool first_won = nodes_[0]->screen().Text(8, 71, 6) == "TAHITI";
  Caller& won = first_won ? *nodes_[0] : *second;
  Caller& late = first_won ? *second : *nodes_[0];
  if (first_won) {  // node 7 plays AVATAR; the screen is read on the ANSI node
    EXPECT_TRUE(ScreenReads(won.screen(), 2, 71, "SONDER-"));
    EXPECT_TRUE(ScreenReads(won.screen(), 18, 4, "Nuetzen Sie die Chance ihres Lebens zur Flucht :-)"));
  }
  EXPECT_TRUE(won.Showed("TAHITI"));
  EXPECT_TRUE(late.Showed("Infos im Fahrtenbuch !! - oder Zugfolge (Z)"));
  InStep({{&won, {" ", " ", " "}}, {&late, {" "}}});

  CheckEnd(ScoresFromTheFiles(Ending::kEscape, 0),
           "Die Detektive waren unfaehig ihn zu fangen :-(\r\n" + games::RuleLine() + "\r\nGAME OVER\r\n");
  const auto blocks = games::ParseTravelRecord(install_->ReadFile("GAME0001.TIM"));
  ASSERT_EQ(blocks.size(), 25u);
  EXPECT_NE(install_->ReadFile("GAME0001.LOG").find("Otto Wal gewinnt das Spiel am "), std::string::npos);
  EXPECT_EQ(Game().Slot(1).score, 2500 + Game().Slot(1).tickets[0] * 20 + Game().Slot(1).tickets[1] * 10 +
                                      Game().Slot(1).tickets[2] * 5 + Game().Slot(1).tickets[3] * 30 + 1000);

  // After the game: R tells of the end, Z shows all 25 of Mr. X's towns.
  Caller& eva = *nodes_[1];
  eva.Type("r");
  ASSERT_TRUE(eva.WaitFor("Infos im Fahrtenbuch !! - oder Zugfolge (Z)", 18, 19));
  eva.Type("x");
  eva.Type("z");
  ASSERT_TRUE(eva.WaitReady());
  EXPECT_TRUE(ScreenReads(eva.screen(), 8, 14, blocks[0][2]));
  EXPECT_TRUE(ScreenReads(eva.screen(), 19, 54, blocks[24][2]));
  EXPECT_TRUE(ScreenReads(eva.screen(), 19, 59, std::string(screens::TownName(std::stoi(blocks[24][2])))));
  eva.Type("x");
  second->Type("q");
  second->Type("q");
  EXPECT_EQ(second->WaitExit(), 0);
  Goodbye();
}

TEST_F(WholeGames, CaptureByADetective) {
  StartAndFill();
  for (auto& node : nodes_) node->Watch("Sie haben MR.X gefasst");
  for (int round = 1; Round(Aim::kCapture); ++round) ASSERT_LT(round, 25) << "no capture";
  const games::Game game = Game();
  // The catcher is named in the logbook; he saw the capture line.
  const std::string log = install_->ReadFile("GAME0001.LOG");
  const std::size_t at = log.find(" entlarvt den Unbekannten ** Otto Wal **\r\nam ");
  ASSERT_NE(at, std::string::npos);
  const std::string catcher = log.substr(log.rfind("\r\n", at) + 2, at - log.rfind("\r\n", at) - 2);
  const int slot = game.SlotOf(catcher);
  ASSERT_GE(slot, 2) << catcher;
  EXPECT_EQ(game.Slot(slot).town, game.Slot(1).town);
  EXPECT_NE(log.find(catcher + " benutzt am "), std::string::npos);
  EXPECT_TRUE(nodes_[static_cast<std::size_t>(slot - 1)]->Showed("Sie haben MR.X gefasst"));
  // After the end everyone sees Mr. X's town (Eva's node plays ANSI).
  Caller& eva = *nodes_[1];
  eva.Type(" px");
  ASSERT_TRUE(eva.WaitReady());
  EXPECT_TRUE(ScreenReads(eva.screen(), 6, 52, std::to_string(game.Slot(1).town)));
  CheckEnd(ScoresFromTheFiles(Ending::kCapture, slot), catcher + " entlarvt den Unbekannten ** Otto Wal **\r\nam ");
  Goodbye();
}

TEST_F(WholeGames, SurrenderToADetective) {
  StartAndFill();
  nodes_[0]->Watch(" ergeben ?");
  games::Game before = Game();
  for (int round = 1; Round(Aim::kSurrender); ++round) {
    ASSERT_LT(round, 25) << "no surrender";
    before = Game();
  }
  const games::Game game = Game();
  EXPECT_EQ(game.Slot(1).town, before.Slot(1).town);  // he gives himself up where he stands
  EXPECT_TRUE(nodes_[0]->Showed(" ergeben ?"));
  // To the first detective (in slot order) in the town he chose.
  const std::string log = install_->ReadFile("GAME0001.LOG");
  const std::string marker = " Uhr in ";
  const std::size_t from = log.rfind(marker) + marker.size();
  const std::string town = log.substr(from, log.find(".\r\n", from) - from);
  int concerned = 0;
  for (int k = 2; k <= 6 && concerned == 0; ++k)
    if (screens::TownName(game.Slot(k).town) == town) concerned = k;
  ASSERT_NE(concerned, 0) << town;
  CheckEnd(ScoresFromTheFiles(Ending::kSurrender, concerned), games::RuleLine() + "\r\nGAME OVER\r\n");
  EXPECT_NE(log.find("Otto Wal f\x84hrt nach " + town + ".\r\nOtto Wal ergibt sich am "), std::string::npos);
  Goodbye();
}

}  // namespace
}  // namespace play
