// Nine nodes, whole games: nine built doors at once on one working
// directory, one scripted caller each. In every wave three callers start a
// game at the same moment, the six others join (two games each, at the
// same moments), and the three games are played to their three ends
// (escape, capture, surrender; the ends go round from wave to wave). Each
// caller is in two games and plays whichever has him at turn; now and then
// he gambles, looks at a view, or hangs up and calls again, so the start-up
// scan, the tidying and the sweep run again and again while others play.
// Node 9 counts down 0 days, so its starts punish every detective who is
// behind. VEMOBULL runs while the nodes play, VEMOKILL between their steps.
//
// Whenever every door waits for its caller, each game's files are read
// against each other (play/test_audit.h); a finished game is read once more before VEMOKILL
// removes it, and its results are kept. At the end PLAYERS.DAT must hold the
// sum of those results, the best lists their top ten, and the directory no
// temporary file, journal or note.
//
// The kill run plays the same waves and kills doors with SIGKILL at random
// instants after the key that stores a move, an exchange, a gamble or a
// game's end; that node then calls again. After that start every file must
// be as before the step or as after it, and the game's end counted once.
//
// The short forms (one wave each) run with the tests; VEMO_STRESS_ROUNDS=n
// plays n waves.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/gluster_rig.h"
#include "games/journal.h"
#include "games/logbook.h"
#include "games/textfile.h"
#include "play/rules.h"
#include "play/test_audit.h"
#include "play/test_callers.h"
#include "players/best_lists.h"
#include "players/player_record.h"

namespace play {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::DoorInstallation;
using testing::Aim;
using testing::Burst;
using testing::Node;
using testing::Script;
using testing::Showing;
using testing::Stores;
using testing::kModes;
using testing::kPeople;
using testing::StartUtility;

int EnvNumber(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : otherwise;
}

/// A game of the current wave.
struct Planned {
  Aim aim;
  int mr_x;                     // index into kPeople
  std::vector<int> detectives;  // indexes into kPeople
  int number = 0;               // once started
  bool over = false;
};

/// What a node does in one step.
struct Choice {
  Script script;
  int game = 0;        // the game it plays in, if any
  bool quits = false;  // it hangs up (and calls again next step)
};

/// Everything a step may change: a game's files, the player file, both
/// best lists, and the names of the hidden files.
struct Snapshot {
  testing::GameTexts game;
  std::string players, mys, det;
  std::vector<std::string> hidden;
  bool SameData(const Snapshot& o) const {
    return game.dat == o.game.dat && game.log == o.game.log && game.msg == o.game.msg && game.tim == o.game.tim &&
           players == o.players && mys == o.mys && det == o.det;
  }
};

/// The nine nodes' run: on one machine (one working directory) or on two
/// (the door directory on a GlusterFS volume that two machines mount,
/// doorkit/testing/gluster_rig.h: nodes 1-5 run on one, 6-9 on the other,
/// each from the door installed in the shared directory), with or without
/// doors killed after the keys that store.
class NineNodeRun : public ::testing::Test {
 protected:
  explicit NineNodeRun(bool killing, bool two_machines) : two_machines_(two_machines), killing_(killing) {}

  void SetUp() override {
    if (two_machines_) return SetUpTwoMachines();
    install_ = std::make_unique<DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    for (const char* utility : {"vemokill", "vemobull"})
      fs::copy_file(fs::path(VEMO_BINARY_DIR) / "door" / utility, fs::path(install_->dir()) / utility);
    Install(std::vector<std::string>(9, install_->dir()));
  }
  void SetUpTwoMachines() {
    std::string why;
    rig_ = doorkit::testing::GlusterRig::Start(&why);
    if (!rig_) GTEST_SKIP() << why;
    const std::string a = rig_->mount_a() + "/door", b = rig_->mount_b() + "/door";
    fs::create_directory(a);
    const fs::path built = fs::path(VEMO_BINARY_DIR) / "door";
    for (const char* program : {"vemofang", "vemokill", "vemobull"}) {
      fs::copy_file(built / program, fs::path(a) / program);
      fs::permissions(fs::path(a) / program, fs::perms::owner_all);
    }
    fs::copy(built / "GRAPH", fs::path(a) / "GRAPH", fs::copy_options::recursive);
    std::vector<std::string> dirs(5, a);
    dirs.resize(9, b);
    Install(dirs);
  }
  void TearDown() override {
    nodes_.clear();  // the doors end before their machines do
    rig_.reset();
  }

  /// Sets up the door directory for nine nodes: node k's door runs in
  /// `node_dirs[k - 1]` (one directory, as each machine sees it), which
  /// holds the door and the utilities. The test reads the files through
  /// the first node's directory, runs VEMOBULL in it and VEMOKILL in the
  /// last node's.
  void Install(const std::vector<std::string>& node_dirs) {
    node_dirs_ = node_dirs;
    dir_ = node_dirs_.front();
    // The kill run leaves the sweep's punishments out: a step is then the
    // only change between its before and its after.
    for (int n = 1; n <= 9; ++n)
      WriteFile("vemofang.cf" + std::to_string(n),
                "BOXNAME = Testbox\r\nDROPFILE=DORINFO" + std::to_string(n) + ".DEF\r\nBBSPATH=" + NodeDir(n) +
                    "/\r\nMAXGAMES=20\r\nMAXGAMESPLAYER=20\r\nMAXINIT=10\r\nCOUNTDOWN=" +
                    (n == 9 && !killing_ ? "0" : "3") + "\r\n");
    WriteFile("vemofang.cfg", "BOXNAME = Testbox\r\nBULLPATH = bull/\r\n");
    fs::create_directory(fs::path(dir_) / "bull");
    std::string empty_list;
    for (int k = 0; k < 20; ++k) empty_list += "\r\n";
    WriteFile("VEMOFANG.MYS", empty_list);
    WriteFile("VEMOFANG.DET", empty_list);
    const int seed = EnvNumber("VEMO_STRESS_SEED", 1994);
    rng_.seed(static_cast<unsigned>(seed));
    std::printf("seed %d (VEMO_STRESS_SEED: the callers' choices and the doors' own draws)\n", seed);
    for (int k = 0; k < 9; ++k) {
      nodes_.push_back(std::make_unique<Node>(NodeDir(k + 1), NodeDir(k + 1) + "/vemofang", k + 1, kPeople[k], kModes[k]));
      nodes_.back()->seed = static_cast<uint64_t>(seed);
    }
  }
  const std::string& NodeDir(int node) const { return node_dirs_[static_cast<std::size_t>(node - 1)]; }
  void WriteFile(const std::string& name, std::string_view contents) const {
    std::ofstream(fs::path(dir_) / name, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }

  games::Game Load(int number) const {
    games::Game game;
    game.files = games::FilesOf(number);
    games::ParseGameRecord(testing::FileBytes(dir_ + "/" + game.files.dat), game);
    return game;
  }
  std::string LastLogLine(int number) const {
    const auto lines = games::SplitTextLines(testing::FileBytes(dir_ + "/" + games::FilesOf(number).log), 255);
    return lines.empty() ? "" : lines.back();
  }
  std::vector<std::string> HiddenFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string()[0] == '.' && entry.path().filename() != doorkit::kDirectoryLockName)
        names.push_back(entry.path().filename().string());
    return names;
  }
  Snapshot Snap(int game) const {
    return {testing::ReadGame(dir_, game), testing::FileBytes(dir_ + "/PLAYERS.DAT"),
            testing::FileBytes(dir_ + "/VEMOFANG.MYS"), testing::FileBytes(dir_ + "/VEMOFANG.DET"), HiddenFiles()};
  }

  std::string Dump(const std::vector<Node*>& nodes) {
    std::string out;
    for (Node* n : nodes)
      if (n->online()) out += "node " + std::to_string(n->number()) + ":\n" + testing::ScreenText(n->caller());
    return out;
  }

  /// Every node that is not online calls now, all at once.
  void CallTheOffline() {
    std::vector<std::pair<Node*, Script>> calls;
    for (auto& n : nodes_)
      if (!n->online()) calls.push_back({n.get(), n->CallScript()});
    const std::vector<int> failed = testing::InStep(calls);
    for (std::size_t k = 0; k < calls.size(); ++k) ASSERT_LT(failed[k], 0) << Dump({calls[k].first});
    starts_ += static_cast<int>(calls.size());
  }

  /// Reads every game of the wave against its files; a finished one is
  /// audited a last time and its results kept.
  void AuditWave() {
    for (Planned& p : wave_) {
      if (p.number == 0 || p.over) continue;
      const testing::GameAudit a = testing::Audit(testing::ReadGame(dir_, p.number));
      for (const std::string& problem : a.problems) ADD_FAILURE() << problem;
      problems_ += static_cast<int>(a.problems.size());
      if (!a.over) continue;
      p.over = true;
      ++ends_[a.ending];
      const Ending planned = p.aim == Aim::kEscape    ? Ending::kEscape
                             : p.aim == Aim::kCapture ? Ending::kCapture
                                                      : Ending::kSurrender;
      if (a.ending != planned) ++ends_off_aim_;
      mr_x_moves_ += a.mr_x_moves;
      for (int k = 2; k <= games::kSlots; ++k) {
        detective_moves_ += a.moves[k];
        missed_ += a.missed[k];
      }
      gambles_ += a.gambles;
      results_.insert(results_.end(), a.results.begin(), a.results.end());
    }
  }

  void RunKill() {
    EXPECT_EQ(StartUtility(node_dirs_.back(), "./vemokill")->WaitExit(), 0);
    ++kill_runs_;
    for (const Planned& p : wave_) {
      if (p.over) {
        EXPECT_FALSE(fs::exists(fs::path(dir_) / games::FilesOf(p.number).dat)) << p.number;
      }
    }
  }

  /// What a node's caller does in this step of the wave.
  Choice Choose(Node& node) {
    // A game of his where it is his turn, the one on his screen first.
    std::vector<std::pair<Planned*, int>> turns;
    for (Planned& p : wave_) {
      if (p.number == 0 || p.over) continue;
      const games::Game game = Load(p.number);
      const int slot = game.SlotOf(node.who().Name());
      const Turn turn = TurnOf(game, slot);
      if (slot == 0 || (turn != Turn::kTravel && turn != Turn::kEscape)) continue;
      if (p.number == node.open_game) turns.insert(turns.begin(), {&p, slot});
      else turns.push_back({&p, slot});
    }
    if (!turns.empty()) {
      auto [p, slot] = turns.front();
      const games::Game game = Load(p->number);
      Choice c{node.ToGame(p->number), p->number};
      if (TurnOf(game, slot) == Turn::kEscape) {
        Burst escape{"r"};
        escape.stores = Stores::kEnd;
        c.script.push_back(escape);
        return c;
      }
      if (testing::MayGamble(game, slot, LastLogLine(p->number)) && rng_() % 8 == 0) {
        ++gambles_tried_;
        for (const Burst& b : testing::GambleScript()) c.script.push_back(b);
        return c;
      }
      // Now and then a train ticket for two bus tickets first.
      if (slot > 1 && game.Slot(slot).tickets[1] >= 2 && rng_() % 6 == 0)
        for (const Burst& b : testing::ExchangeScript('d')) c.script.push_back(b);
      for (const Burst& b : testing::MoveScript(testing::PlanMove(game, slot, p->aim))) c.script.push_back(b);
      return c;
    }
    // Nothing to play: now and then hang up (to call again; node 9's calls
    // punish the detectives who are behind) or look at something.
    const auto roll = rng_() % 12;
    if (roll == 0 || (node.number() == 9 && roll < 4)) {
      Choice c{node.ToMainMenu(), 0, true};
      c.script.push_back({"q", "...bis zum naechsten Mal !"});
      return c;
    }
    if (roll == 1) return {{{node.open_game != 0 ? "f" : "a"}}};
    if (roll == 2) return {{{node.open_game != 0 ? "p" : "u"}}};
    return {};
  }

  static int ExchangesMade(const Script& script, int failed) {
    int made = 0;
    for (std::size_t i = 0; i < script.size(); ++i)
      if (script[i].stores == Stores::kExchange && (failed < 0 || static_cast<int>(i) + 1 < failed)) ++made;
    return made;
  }

  /// One step of the wave: every node's script in step, VEMOBULL meanwhile;
  /// in the kill run, then one node's step alone with its door killed.
  void Step() {
    std::vector<std::pair<Node*, Script>> scripts;
    std::vector<int> games_of;
    std::vector<Node*> quitting;
    for (auto& n : nodes_) {
      if (down_.count(n->number()) != 0) continue;  // its machine is dead
      // A node that hung up calls again, while the others play.
      if (!n->online()) {
        scripts.push_back({n.get(), n->CallScript()});
        games_of.push_back(0);
        ++starts_;
        continue;
      }
      Choice c = Choose(*n);
      if (c.quits) quitting.push_back(n.get());
      if (!c.script.empty()) {
        scripts.push_back({n.get(), std::move(c.script)});
        games_of.push_back(c.game);
      }
    }
    std::optional<std::size_t> victim;
    if (killing_ && kill_doors_) victim = ChooseVictim(scripts);
    std::pair<Node*, Script> killed;
    int killed_game = 0;
    if (victim) {
      killed = std::move(scripts[*victim]);
      killed_game = games_of[*victim];
      scripts.erase(scripts.begin() + static_cast<std::ptrdiff_t>(*victim));
    }

    const bool bulletins = ++steps_ % 4 == 0;
    std::unique_ptr<testing::Caller> bull;
    if (bulletins) bull = StartUtility(dir_, "./vemobull");
    const std::vector<int> failed = testing::InStep(scripts);
    for (std::size_t k = 0; k < failed.size(); ++k) {
      exchanges_ += ExchangesMade(scripts[k].second, failed[k]);
      if (failed[k] < 0) continue;
      ASSERT_FALSE(scripts[k].second[static_cast<std::size_t>(failed[k])].patient)
          << "node " << scripts[k].first->number() << " did not start\n" << testing::ScreenText(scripts[k].first->caller());
      ++dropped_;
      if (std::getenv("VEMO_STRESS_VERBOSE"))
        std::printf("step %d: node %d stopped at burst %d (%s)\n%s\n", steps_, scripts[k].first->number(), failed[k],
                    scripts[k].second[static_cast<std::size_t>(failed[k])].keys.c_str(),
                    testing::ScreenText(scripts[k].first->caller()).c_str());
    }
    if (bulletins) {
      EXPECT_EQ(bull->WaitExit(), 0);
      ++bull_runs_;
    }
    for (Node* n : quitting) {
      EXPECT_EQ(n->caller().WaitExit(30000), 0) << testing::ScreenText(n->caller());
      n->Forget();
    }
    ASSERT_NO_FATAL_FAILURE(SettleEveryone());
    if (victim) {
      ASSERT_NO_FATAL_FAILURE(KillStep(*killed.first, killed.second, killed_game));
    }
  }

  void SettleEveryone() {
    std::vector<Node*> all;
    for (auto& n : nodes_) all.push_back(n.get());
    const std::vector<Showing> showing = testing::SettleAll(all);
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (!all[k]->online()) continue;
      ASSERT_TRUE(showing[k] == Showing::kMainMenu || showing[k] == Showing::kGameScreen)
          << "node " << all[k]->number() << "\n" << testing::ScreenText(all[k]->caller());
    }
  }

  // ---- the kill run ---------------------------------------------------------

  /// The node whose step is killed: one that ends a game while its end has
  /// been tried fewer than six times, else now and then one that stores
  /// (an exchange or a gamble more often than a move, being rarer).
  std::optional<std::size_t> ChooseVictim(const std::vector<std::pair<Node*, Script>>& scripts) {
    std::vector<std::size_t> ends, rare, moves;
    for (std::size_t k = 0; k < scripts.size(); ++k) {
      Stores most = Stores::kNothing;
      for (const Burst& b : scripts[k].second)
        if (b.stores == Stores::kEnd || (b.stores != Stores::kNothing && most != Stores::kEnd && most != Stores::kExchange &&
                                         most != Stores::kGamble))
          most = b.stores;
      if (most == Stores::kEnd && end_attempts_ < 6 * (ended_games_ + 1)) ends.push_back(k);
      else if (most == Stores::kExchange || most == Stores::kGamble) rare.push_back(k);
      else if (most == Stores::kMove) moves.push_back(k);
    }
    if (!ends.empty()) return ends[rng_() % ends.size()];
    if (!rare.empty() && rng_() % 2 == 0) return rare[rng_() % rare.size()];
    if (!moves.empty() && rng_() % 3 == 0) return moves[rng_() % moves.size()];
    return std::nullopt;
  }

  /// Types `script` up to one key that stores, that key, and kills the door
  /// a random while later; the node calls again, and the files must then be
  /// as before the step or as after it.
  void KillStep(Node& node, const Script& script, int game) {
    std::vector<std::size_t> triggers;
    for (std::size_t i = 0; i < script.size(); ++i)
      if (script[i].stores != Stores::kNothing) triggers.push_back(i);
    if (triggers.empty()) return;
    // A game's end if the script has one, else an exchange, a gamble or the move.
    std::size_t t = triggers[rng_() % triggers.size()];
    for (std::size_t i : triggers)
      if (script[i].stores == Stores::kEnd) t = i;
    const Stores kind = script[t].stores;
    const std::vector<int> failed = testing::InStep({{&node, Script(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(t))}});
    if (failed[0] >= 0) {
      ++dropped_;
      testing::SettleAll({&node});
      return;
    }
    const Snapshot before = Snap(game);
    const std::string mover = node.who().Name();
    const games::Game game_before = Load(game);
    if (kind == Stores::kEnd) ++end_attempts_;

    // The key, then SIGKILL at a random instant of the window.
    std::uniform_real_distribution<double> within(0, window_us_);
    const auto wait = std::chrono::microseconds(static_cast<long>(within(rng_)));
    ASSERT_TRUE(node.caller().Type(script[t].keys));
    const auto at = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < at) {
    }
    node.Kill();
    ++kills_[kind];
    const bool half_done = fs::exists(fs::path(dir_) / games::JournalName(games::FilesOf(game)));
    bool notes_waiting = false;
    for (const std::string& name : HiddenFiles())
      notes_waiting = notes_waiting || (name.rfind(".GAME", 0) == 0 && !name.ends_with(".JNL") && !name.ends_with(".tmp"));

    // The next start: it must work, and complete what the killed door left.
    const std::vector<int> call = testing::InStep({{&node, node.CallScript()}});
    ASSERT_LT(call[0], 0) << "the start after a kill\n" << testing::ScreenText(node.caller());
    ++starts_;
    const Snapshot after = Snap(game);
    for (const std::string& name : after.hidden)
      if (!name.ends_with(".tmp")) ADD_FAILURE() << "left after the start: " << name;

    if (after.SameData(before)) {
      ++landed_before_;
      // Up to seconds: a step on a network file system on a busy machine
      // takes longer than a fifth of one.
      window_us_ = std::min(window_us_ * 1.25, 5000000.0);
      return;
    }
    if (half_done) ++completed_by_start_;
    else window_us_ = std::max(window_us_ * 0.85, 200.0);
    ++landed_after_;
    if (notes_waiting) ++results_entered_by_start_;
    const std::vector<std::string> problems = StepProblems(before, after, kind, mover, game_before);
    for (const std::string& p : problems) ADD_FAILURE() << "kill after a step of " << mover << ": " << p;
    torn_ += static_cast<int>(!problems.empty());
    if (kind == Stores::kEnd && Load(game).Over()) ++ended_games_;
  }

  /// What is wrong with `after` as the state after one step of `kind` by
  /// `mover` on `before`.
  std::vector<std::string> StepProblems(const Snapshot& before, const Snapshot& after, Stores kind,
                                        const std::string& mover, const games::Game& old) {
    std::vector<std::string> problems = testing::Audit(after.game).problems;
    const auto& b = before.game;
    const auto& a = after.game;
    if (!a.log.starts_with(b.log) || !a.tim.starts_with(b.tim) || a.msg != b.msg) {
      problems.push_back("the logbook, travel record or message book is not the old one and an append");
      return problems;
    }
    const std::string log = a.log.substr(b.log.size()), tim = a.tim.substr(b.tim.size());
    const games::Game now = Load(a.number);
    const int slot = old.SlotOf(mover);
    const bool players_same = after.players == before.players && after.mys == before.mys && after.det == before.det;
    switch (kind) {
      case Stores::kMove:
      case Stores::kEnd:
        if (!now.Over()) {
          if (kind == Stores::kEnd) problems.push_back("a game's end that is no end");
          if (now.Slot(slot).move != old.Slot(slot).move + 1) problems.push_back("the mover's move number");
          if (slot == 1 ? games::SplitTextLines(log, 255).size() != 3 || games::SplitTextLines(tim, 255).size() != 9
                        : games::SplitTextLines(log, 255).size() != 1 || !tim.empty())
            problems.push_back("not one move's lines: " + log);
          if (!players_same) problems.push_back("a move changed the player file or a best list");
          break;
        }
        if (!log.ends_with("GAME OVER\r\n")) problems.push_back("a game's end without its last lines");
        {
          // Each of the six counted once more in his role, with his final score.
          const auto was = players::ParsePlayerFile(before.players), is = players::ParsePlayerFile(after.players);
          for (int k = 1; k <= games::kSlots; ++k) {
            int counted = 0;
            for (std::size_t r = 0; r < is.size() && r < was.size(); ++r) {
              if (is[r].Name() != now.Slot(k).name) continue;
              const players::RoleStats& w = k == 1 ? was[r].mrx : was[r].detective;
              const players::RoleStats& i = k == 1 ? is[r].mrx : is[r].detective;
              counted += i.games == w.games + 1 && i.sum == w.sum + now.Slot(k).score;
            }
            if (counted != 1) problems.push_back(now.Slot(k).name + "'s game end is not counted once");
          }
        }
        break;
      case Stores::kExchange:
        if (!log.empty() || !tim.empty() || !players_same) problems.push_back("an exchange wrote more than the record");
        if (now.Slot(slot).tickets == old.Slot(slot).tickets) problems.push_back("an exchange that exchanged nothing");
        break;
      case Stores::kGamble:
        if (log != games::GambleLine(mover) || !tim.empty() || !players_same)
          problems.push_back("a gamble wrote more than its line: " + log);
        break;
      case Stores::kNothing:
        break;
    }
    return problems;
  }

  // ---- the run --------------------------------------------------------------

  /// Starts the wave's three games at once and fills them, two joins at once per caller.
  void StartWave(int wave) {
    wave_.clear();
    const Aim aims[3] = {Aim::kEscape, Aim::kCapture, Aim::kSurrender};
    for (int i = 0; i < 3; ++i) {
      Planned p{aims[(i + wave) % 3], 3 * i, {}};
      for (int d = 1; d <= 5; ++d) p.detectives.push_back((3 * i + d) % 9);
      wave_.push_back(p);
    }
    ASSERT_NO_FATAL_FAILURE(CallTheOffline());
    std::vector<std::pair<Node*, Script>> starts;
    for (Planned& p : wave_) {
      Node& n = *nodes_[static_cast<std::size_t>(p.mr_x)];
      Script s = n.ToMainMenu();
      s.push_back({"n", "ist initialisiert"});
      starts.push_back({&n, s});
    }
    for (int failed : testing::InStep(starts)) ASSERT_LT(failed, 0) << Dump({starts[0].first, starts[1].first, starts[2].first});
    for (std::size_t i = 0; i < wave_.size(); ++i) {
      testing::Caller& c = starts[i].first->caller();
      wave_[i].number = testing::StartedGame(c);
      ASSERT_GT(wave_[i].number, 0) << testing::ScreenText(c);
      c.Type(" ");
      ASSERT_TRUE(c.WaitFor("du bist Spieler Nr.1")) << testing::ScreenText(c);
      starts[i].first->Settle();
    }
    for (int round = 0; round < 2; ++round) {
      std::vector<std::pair<Node*, Script>> joins;
      for (int person = 0; person < 9; ++person) {
        std::vector<int> mine;
        for (const Planned& p : wave_)
          if (std::find(p.detectives.begin(), p.detectives.end(), person) != p.detectives.end()) mine.push_back(p.number);
        if (round >= static_cast<int>(mine.size())) continue;
        Node& n = *nodes_[static_cast<std::size_t>(person)];
        Script s = n.ToMainMenu();
        s.push_back({"m"});
        s.push_back({std::to_string(mine[static_cast<std::size_t>(round)]) + "\r", "in diesem Game"});
        joins.push_back({&n, s});
      }
      const auto went = testing::InStep(joins);
      for (std::size_t k = 0; k < joins.size(); ++k) ASSERT_LT(went[k], 0) << Dump({joins[k].first});
      std::vector<Node*> joined;
      for (auto& [n, s] : joins) joined.push_back(n);
      testing::SettleAll(joined);
    }
    for (const Planned& p : wave_) ASSERT_EQ(Load(p.number).player_count, 6) << p.number;
  }

  void PlayWaves(int waves) {
    for (int wave = 0; wave < waves; ++wave) {
      ASSERT_NO_FATAL_FAILURE(StartWave(wave));
      for (int step = 0; std::any_of(wave_.begin(), wave_.end(), [](const Planned& p) { return !p.over; }); ++step) {
        ASSERT_LT(step, 300) << "wave " << wave << " does not end";
        ASSERT_NO_FATAL_FAILURE(Step());
        if (wave == 0 && die_after_steps_.count(step) != 0) {
          ASSERT_NO_FATAL_FAILURE(MachineDies());
        }
        AuditWave();
        if (step % 5 == 4) RunKill();
      }
      RunKill();
    }
  }

  /// Everyone hangs up; the player file and best lists must hold exactly
  /// what the games make, and nothing may be left behind.
  void Finish() {
    for (auto& n : nodes_) {
      if (n->online()) {
        EXPECT_EQ(n->Quit(), 0) << n->number();
      }
    }
    if (killing_) {
      // Temporary files of killed doors are removed once they are a minute
      // old: a minute later, one more call.
      for (const std::string& name : HiddenFiles())
        fs::last_write_time(fs::path(dir_) / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
      ASSERT_LT(testing::InStep({{nodes_[0].get(), nodes_[0]->CallScript()}})[0], 0);
      EXPECT_EQ(nodes_[0]->Quit(), 0);
    }
    std::vector<std::string> names;
    for (const auto& p : kPeople) names.push_back(p.Name());
    std::vector<testing::Result> mr_x, detectives;
    for (const auto& r : results_) {
      if (r.mr_x) mr_x.push_back(r);
      else detectives.push_back(r);
    }
    std::vector<std::string> problems =
        testing::AuditPlayerFile(testing::FileBytes(dir_ + "/PLAYERS.DAT"), names, results_);
    for (auto [file, results] : {std::pair{players::kMysListName, &mr_x}, std::pair{players::kDetListName, &detectives}})
      for (const std::string& p : testing::AuditBestList(testing::FileBytes(dir_ + "/" + file), file, *results))
        problems.push_back(p);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    problems_ += static_cast<int>(problems.size());

    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if ((name[0] == '.' && name != doorkit::kDirectoryLockName) || name.rfind("GAME", 0) == 0) {
        ADD_FAILURE() << "left behind: " << name;
        ++strays_;
      }
    }
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "bull" / "VEMOBULL.ASC"));
    const std::string log = testing::FileBytes(dir_ + "/DOORKIT.LOG");
    EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
  }

  void PrintCounts(const char* run, int waves) {
    std::printf(
        "%s: %d waves, %d games (escape %d, capture %d, surrender %d; %d not the planned end), "
        "%d door starts, %d steps, %d scripts cut short by another node\n"
        "  moves: Mr. X %d, detectives %d, missed and punished by the sweep %d; gambles %d (%d tried); exchanges %d\n"
        "  VEMOKILL %d runs, VEMOBULL %d runs; %zu results in PLAYERS.DAT and the best lists; "
        "disagreements %d, files left behind %d\n",
        run, waves, static_cast<int>(results_.size() / 6), ends_[Ending::kEscape], ends_[Ending::kCapture],
        ends_[Ending::kSurrender], ends_off_aim_, starts_, steps_, dropped_, mr_x_moves_, detective_moves_, missed_,
        gambles_, gambles_tried_, exchanges_, kill_runs_, bull_runs_, results_.size(), problems_, strays_);
  }

  void PrintKills() {
    int kills = 0;
    for (const auto& [kind, n] : kills_) kills += n;
    std::printf(
        "  kills %d: moves %d, exchanges %d, gambles %d, game ends %d; files before the step %d, after it %d "
        "(%d completed by the next start, %d with results the next start entered); torn %d; last window %.0f us\n",
        kills, kills_[Stores::kMove], kills_[Stores::kExchange], kills_[Stores::kGamble], kills_[Stores::kEnd],
        landed_before_, landed_after_, completed_by_start_, results_entered_by_start_, torn_, window_us_);
  }

  /// Two machines: the one of nodes 1-5 dies after these steps of the first wave.
  virtual void MachineDies() {}
  std::set<int> die_after_steps_;
  bool kill_doors_ = true;  // the kill run: SIGKILL a door after a key that stores
  std::set<int> down_;  // nodes whose machine is dead

  std::unique_ptr<DoorInstallation> install_;
  std::unique_ptr<doorkit::testing::GlusterRig> rig_;  // on two machines
  std::vector<std::string> node_dirs_;
  std::string dir_;
  bool two_machines_;
  bool killing_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::mt19937 rng_;
  std::vector<Planned> wave_;
  std::vector<testing::Result> results_;
  std::map<Ending, int> ends_;
  int ends_off_aim_ = 0, mr_x_moves_ = 0, detective_moves_ = 0, missed_ = 0, gambles_ = 0, gambles_tried_ = 0;
  int exchanges_ = 0, starts_ = 0, steps_ = 0, dropped_ = 0, problems_ = 0, strays_ = 0;
  int kill_runs_ = 0, bull_runs_ = 0;
  // The kill run.
  double window_us_ = 3000;
  std::map<Stores, int> kills_;
  int end_attempts_ = 0, ended_games_ = 0;
  int landed_before_ = 0, landed_after_ = 0, completed_by_start_ = 0, results_entered_by_start_ = 0, torn_ = 0;
};

/// The four runs of whole games: {one machine, two} x {no kills, killed doors}.
struct Run {
  bool two_machines;
  bool killing;
};
void PrintTo(const Run& run, std::ostream* os) {
  *os << (run.two_machines ? "two machines" : "one machine") << (run.killing ? ", doors killed" : "");
}

class NineNodes : public NineNodeRun, public ::testing::WithParamInterface<Run> {
 protected:
  NineNodes() : NineNodeRun(GetParam().killing, GetParam().two_machines) {}
};

// Every run: nothing lost or counted twice (the audits at every moment the
// doors wait, the player file and best lists at the end); with kills, every
// file a killed door left is as before its step or as after it.
TEST_P(NineNodes, PlayWholeGamesLosingNothingAndAKilledStepIsBeforeOrAfter) {
  const int waves = EnvNumber("VEMO_STRESS_ROUNDS", 1);
  ASSERT_NO_FATAL_FAILURE(PlayWaves(waves));
  ASSERT_NO_FATAL_FAILURE(Finish());
  const std::string run = std::string(killing_ ? "kill run" : "nine nodes") + (two_machines_ ? " on two machines" : "");
  PrintCounts(run.c_str(), waves);
  if (!killing_) return;
  PrintKills();
  EXPECT_GT(landed_after_, 0);
  EXPECT_GT(landed_before_, 0);
}

INSTANTIATE_TEST_SUITE_P(, NineNodes,
                         ::testing::Values(Run{false, false}, Run{false, true}, Run{true, false}, Run{true, true}),
                         [](const ::testing::TestParamInfo<Run>& run) {
                           return std::string(run.param.two_machines ? "TwoMachines" : "OneMachine") +
                                  (run.param.killing ? "KilledDoors" : "");
                         });

// ---- more on two machines -----------------------------------------------------

class TwoMachines : public NineNodeRun {
 protected:
  explicit TwoMachines(bool killing = false) : NineNodeRun(killing, true) {}
};

/// Machine a dies, twice, while its doors are inside steps: its FUSE client is
/// killed by SIGKILL a random instant after the keys that store, then its
/// doors. Machine b must go on once the server has dropped the dead
/// client's locks: a door of b that calls again tidies up, and every game
/// a step was cut short in must then be as before that step or as after
/// it. Then a comes back (mounted anew), its callers call again, and the
/// wave is played to its end.
class DyingMachine : public TwoMachines {
 protected:
  // The kill run's configuration (no punishments by the sweep), without its kills.
  DyingMachine() : TwoMachines(true) {
    die_after_steps_ = {4, 14};
    kill_doors_ = false;
  }

  void MachineDies() override {
    // The steps in machine a's doors: at most one per game, so that each
    // game has one before and one after.
    struct Cut {
      Node* node;
      Script rest;  // from the key that stores
      int game;
      Stores kind;
      Snapshot before;
      games::Game game_before;
    };
    std::vector<Cut> cuts;
    std::set<int> games_cut;
    std::vector<std::pair<Node*, Script>> leads;
    for (int k = 0; k < 5; ++k) {
      Node& n = *nodes_[static_cast<std::size_t>(k)];
      if (!n.online()) continue;
      Choice c = Choose(n);
      std::size_t t = 0;
      while (t < c.script.size() && c.script[t].stores == Stores::kNothing) ++t;
      if (c.game == 0 || t == c.script.size() || games_cut.count(c.game) != 0) continue;
      games_cut.insert(c.game);
      leads.push_back({&n, Script(c.script.begin(), c.script.begin() + static_cast<std::ptrdiff_t>(t))});
      cuts.push_back({&n, Script(c.script.begin() + static_cast<std::ptrdiff_t>(t), c.script.end()), c.game,
                      c.script[t].stores, {}, {}});
    }
    const std::vector<int> led = testing::InStep(leads);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      cuts[k].before = Snap(cuts[k].game);
      cuts[k].game_before = Load(cuts[k].game);
      if (led[k] >= 0) cuts[k].rest.clear();  // cut short by another node: nothing stored
    }
    // A step on GlusterFS takes a good part of a second.
    std::uniform_real_distribution<double> within(0, 400000);
    const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<long>(within(rng_)));
    for (Cut& c : cuts)
      if (!c.rest.empty()) c.node->caller().Type(c.rest.front().keys);
    while (std::chrono::steady_clock::now() < at) {
    }
    rig_->KillClient('a');
    for (int k = 0; k < 5; ++k) {
      nodes_[static_cast<std::size_t>(k)]->Kill();
      down_.insert(k + 1);
    }
    dir_ = NodeDir(6);
    std::printf("machine a died with %zu doors inside a step\n", cuts.size());

    // Machine b goes on: a door that calls again tidies up after a's doors
    // (node 9 leaves first where its caller is on, else he has hung up).
    Node& tidy = *nodes_[8];
    if (tidy.online()) {
      Script bye = tidy.ToMainMenu();
      bye.push_back({"q", "...bis zum naechsten Mal !"});
      ASSERT_LT(testing::InStep({{&tidy, bye}})[0], 0) << testing::ScreenText(tidy.caller());
      EXPECT_EQ(tidy.caller().WaitExit(30000), 0);
      tidy.Forget();
    }
    ASSERT_LT(testing::InStep({{&tidy, tidy.CallScript()}})[0], 0) << "a start on b after a died";
    for (const Cut& c : cuts) {
      const Snapshot after = Snap(c.game);
      for (const std::string& name : after.hidden)
        if (!name.ends_with(".tmp")) ADD_FAILURE() << "left after the tidying: " << name;
      if (c.rest.empty() || after.SameData(c.before)) {
        ++landed_before_;
        continue;
      }
      ++landed_after_;
      for (const std::string& p : StepProblems(c.before, after, c.kind, c.node->who().Name(), c.game_before))
        ADD_FAILURE() << "machine a died in a step of " << c.node->who().Name() << ": " << p;
    }
    // b's doors play a step while a is gone.
    ASSERT_NO_FATAL_FAILURE(Step());
    AuditWave();

    // a comes back.
    ASSERT_TRUE(rig_->Remount('a'));
    down_.clear();
    dir_ = NodeDir(1);
  }
};

TEST_F(DyingMachine, TheOtherMachineGoesOnAndEveryFileIsBeforeOrAfterItsStep) {
  ASSERT_NO_FATAL_FAILURE(PlayWaves(1));
  ASSERT_NO_FATAL_FAILURE(Finish());
  PrintCounts("a machine that dies", 1);
  std::printf("  steps cut by the dying machine: files before the step %d, after it %d\n", landed_before_,
              landed_after_);
}

TEST_F(TwoMachines, SixStartsAtTheSameInstantEachGiveAWholeGame) {
  // Three doors on each machine press N at once, three times.
  const int starters[6] = {0, 1, 2, 5, 6, 7};
  std::vector<int> numbers;
  for (int round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(CallTheOffline());
    std::vector<std::pair<Node*, Script>> starts;
    for (int k : starters) {
      Node& n = *nodes_[static_cast<std::size_t>(k)];
      starts.push_back({&n, {{"n", "ist initialisiert"}}});
    }
    const std::vector<int> failed = testing::InStep(starts);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      testing::Caller& c = starts[i].first->caller();
      ASSERT_LT(failed[i], 0) << "node " << starts[i].first->number() << "\n" << testing::ScreenText(c);
      numbers.push_back(testing::StartedGame(c));
      c.Type(" ");
      ASSERT_TRUE(c.WaitFor("du bist Spieler Nr.1")) << testing::ScreenText(c);
      starts[i].first->Settle();
    }
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "two starts got one number";
  for (int number : numbers) {
    // The record with its Mr. X, the three companions with their first lines.
    const testing::GameAudit a = testing::Audit(testing::ReadGame(dir_, number));
    for (const std::string& problem : a.problems) ADD_FAILURE() << problem;
    EXPECT_EQ(a.game.player_count, 1) << number;
    EXPECT_EQ(testing::ReadGame(dir_, number).tim, games::kNewTravelRecord) << number;
  }
  EXPECT_EQ(numbers.size(), 18u);
  const std::string log = testing::FileBytes(dir_ + "/DOORKIT.LOG");
  EXPECT_EQ(log.find("could not be started"), std::string::npos) << log;
  EXPECT_EQ(log.find(" is missing: game"), std::string::npos) << "a start's companions were taken away:\n" << log;
  for (auto& n : nodes_) EXPECT_EQ(n->Quit(), 0) << n->number();
}

}  // namespace
}  // namespace play
