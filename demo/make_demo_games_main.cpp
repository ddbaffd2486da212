// Fills a fresh demo installation with games, made by scripted callers
// through the built door (on a pty each, node 1, as the BBS would start it):
//
//   game 1  waits for players: Erika Muster started it, Karl Klammer and
//           Lisa Lustig joined;
//   game 2  runs: Hans Meier is Mr. X, three rounds are played, and it is
//           his move; Erika, Karl, Lisa, Otto Normal and Paula Punkt hunt him;
//   game 3  is over: Otto Normal as Mr. X gave himself up to one of the
//           detectives Hans, Erika, Karl, Lisa and Paula; Z shows its
//           end-game table.
//
//     vemodemo build/door        (scripts/play-demo runs it when build/door has no game yet)
//
// Each move is the one the tests' planner chooses from the game on disk.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "games/gamerecord.h"
#include "play/rules.h"
#include "play/test_callers.h"

namespace {

namespace fs = std::filesystem;
using play::testing::Aim;
using play::testing::Node;
using play::testing::Script;

enum Who { kHans, kErika, kKarl, kLisa, kOtto, kPaula };
const play::testing::Person kPeople[] = {{"Hans", "Meier"},  {"Erika", "Muster"}, {"Karl", "Klammer"},
                                          {"Lisa", "Lustig"}, {"Otto", "Normal"},  {"Paula", "Punkt"}};

class Demo {
 public:
  explicit Demo(const std::string& dir) : dir_(dir) {
    // All on node 1: its configuration names node1/DORINFO1.DEF as the drop
    // file, which each call writes before the door starts.
    for (int k = 0; k < 6; ++k)
      nodes_.push_back(std::make_unique<Node>(dir, dir + "/vemofang", 1, kPeople[k], "1", "node1/DORINFO1.DEF"));
  }
  ~Demo() {
    for (auto& n : nodes_)
      if (n->online()) n->Quit();
  }

  /// Each caller's door, started one after another (they share the drop file).
  bool CallEveryone() {
    for (auto& n : nodes_)
      if (play::testing::InStep({{n.get(), n->CallScript()}})[0] >= 0) return Fail("the door did not start", *n);
    return true;
  }

  /// `mr_x` starts a game; `detectives` join it. Its number, or 0.
  int StartGame(Who mr_x, const std::vector<Who>& detectives) {
    Node& x = *nodes_[mr_x];
    if (play::testing::InStep({{&x, {{"n", "ist initialisiert"}}}})[0] >= 0) return Fail("no game started", x), 0;
    const int number = play::testing::StartedGame(x.caller());
    play::testing::SettleAll({&x});
    for (Who d : detectives) {
      Node& n = *nodes_[d];
      Script s = n.ToMainMenu();
      s.push_back({"m"});
      s.push_back({std::to_string(number) + "\r", "in diesem Game"});
      if (play::testing::InStep({{&n, s}})[0] >= 0) return Fail("the join failed", n), 0;
      play::testing::SettleAll({&n});
    }
    return number;
  }

  games::Game Load(int number) const {
    games::Game game;
    game.files = games::FilesOf(number);
    std::ifstream in(dir_ + "/" + game.files.dat, std::ios::binary);
    games::ParseGameRecord(std::string(std::istreambuf_iterator<char>(in), {}), game);
    return game;
  }

  /// Plays game `number` towards `aim` until it is over or, with
  /// `rounds` > 0, until Mr. X is at turn after that many rounds.
  bool Play(int number, Aim aim, int rounds = 0) {
    for (int step = 0; step < 200; ++step) {
      const games::Game game = Load(number);
      if (game.Over()) return true;
      if (rounds > 0 && game.Slot(1).move >= rounds && play::TurnOf(game, 1) == play::Turn::kTravel) return true;
      std::vector<std::pair<Node*, Script>> scripts;
      for (int slot = 1; slot <= games::kSlots; ++slot) {
        const play::Turn turn = play::TurnOf(game, slot);
        if (turn != play::Turn::kTravel && turn != play::Turn::kEscape) continue;
        Node* n = Of(game.Slot(slot).name);
        if (n == nullptr) return false;
        Script s = n->ToGame(number);
        if (turn == play::Turn::kEscape) s.push_back({"r"});
        for (const auto& b : play::testing::MoveScript(play::testing::PlanMove(game, slot, aim)))
          if (turn == play::Turn::kTravel) s.push_back(b);
        scripts.push_back({n, s});
      }
      if (scripts.empty()) return false;
      play::testing::InStep(scripts);
      std::vector<Node*> all;
      for (auto& n : nodes_) all.push_back(n.get());
      play::testing::SettleAll(all);
    }
    return false;
  }

  /// Everyone back to the main menu and out of the door.
  bool Goodbye() {
    bool ok = true;
    for (auto& n : nodes_) ok = n->Quit() == 0 && ok;
    return ok;
  }

 private:
  Node* Of(const std::string& name) {
    for (auto& n : nodes_)
      if (n->who().Name() == name) return n.get();
    return nullptr;
  }
  bool Fail(const char* what, Node& n) {
    std::fprintf(stderr, "vemodemo: %s (%s)\n%s", what, n.who().Name().c_str(),
                 n.online() ? play::testing::ScreenText(n.caller()).c_str() : "");
    return false;
  }

  std::string dir_;
  std::vector<std::unique_ptr<Node>> nodes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !fs::exists(fs::path(argv[1]) / "vemofang")) {
    std::fprintf(stderr, "usage: vemodemo DOOR-DIRECTORY   (the built door and its vemofang.cf1 in it)\n");
    return 2;
  }
  const std::string dir = fs::canonical(argv[1]).string();
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".DAT" && entry.path().filename().string().rfind("GAME", 0) == 0) {
      std::fprintf(stderr, "vemodemo: %s already holds games; nothing done\n", dir.c_str());
      return 1;
    }
  fs::create_directories(fs::path(dir) / "node1");
  Demo demo(dir);
  if (!demo.CallEveryone()) return 1;
  const int waiting = demo.StartGame(kErika, {kKarl, kLisa});
  const int running = demo.StartGame(kHans, {kErika, kKarl, kLisa, kOtto, kPaula});
  const int over = demo.StartGame(kOtto, {kHans, kErika, kKarl, kLisa, kPaula});
  if (waiting == 0 || running == 0 || over == 0) return 1;
  if (!demo.Play(running, Aim::kEscape, 3) || !demo.Play(over, Aim::kSurrender)) {
    std::fprintf(stderr, "vemodemo: the games could not be played\n");
    return 1;
  }
  if (!demo.Goodbye()) return 1;
  std::printf("Demo games: %d waits for players, in %d Hans Meier is Mr. X at his move, %d is over.\n", waiting,
              running, over);
  return 0;
}
