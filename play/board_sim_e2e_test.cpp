// A whole board played at random: N built doors on one working directory
// (or on a GlusterFS volume two machines mount), each with its scripted
// caller, and the sysop's programs beside them. In every step each node
// picks an operation at random from all the board offers: a call (the
// door's start-up with its scan, tidying and sweep), hanging up, starting
// or joining a game, a move of any kind (plane, train, bus, ship; Mr. X or
// a detective, towards any of the three ends or anywhere), an exchange, the
// gamble, the escape, a message, a view; the sysop runs VEMOBULL and
// VEMOKILL beside them, saves in VEMOEDIT and VEMORECORD, gives a record a
// torn tail and writes it back whole with J; a call now and then counts
// counts down on a day 0 to 6 days on (DOORKIT_DAYS_AHEAD), so its sweep
// punishes. The operations of one step do their work at the same instant:
// each script is typed so that the key that does the work goes to every door
// at once. Now and then a door is killed by SIGKILL: while it waits for that
// key, a random while after it, or inside one of the file calls that key
// brings (strace holds the door at the call's entry: a rename, link, unlink,
// flush or truncation).
//
// After every step, with every door waiting for its caller, the simulation
// reads every file from the byte layouts and compares it with its own model
// of the board: which games exist (a game appears only by a start and goes
// only by VEMOKILL once over), each game's four files against each other
// (play/test_audit.h), books and travel records only ever appended to, and
// every step the caller saw done stored. At the end the player file and the
// best lists must be exactly the finished games.
//
// The run prints its seed (VEMO_SIM_SEED plays it again; the suite plays
// 2027 unless VEMO_SIM_SEED=random draws one) and its operations
// as a list; a failing run is shrunk by delta debugging over that list to
// the shortest list that still fails the same way, printed for VEMO_SIM_OPS
// to replay. VEMO_SIM_STEPS sets the length (the short form runs with the
// tests), VEMO_SIM_NODES the number of nodes, VEMO_SIM_SHRINK the number of
// lists the shrinking may try (0: none), VEMO_SIM_KILLS the kills per
// thousand operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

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
#include "screens/towns.h"

namespace play {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::DoorInstallation;
using testing::Burst;
using testing::Caller;
using testing::Node;
using testing::Script;
using testing::Showing;
using testing::Stores;
using testing::kMaxNodes;
using testing::kModes;
using testing::kPeople;
using testing::StartUtility;

int EnvNumber(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : otherwise;
}

// ---- the operations ----------------------------------------------------------

/// What a node (or, as node 0, the sysop) does in a step. The op's concrete
/// keys are chosen when it runs, from the board as it stands and `pick`: a
/// list of operations can be replayed in part (an op that does not fit the
/// board then does nothing).
enum class Op : char {
  kCall = 'C',      // the door starts: start-up scan, tidying, sweep, main menu
  kHangUp = 'Q',    // the caller leaves the door
  kStart = 'N',     // a new game
  kJoin = 'M',      // joins a game with a free slot
  kMove = 'R',      // a move in a game at his turn (or the escape)
  kExchange = 'T',  // a ticket exchange at his turn
  kGamble = 'G',    // the gamble at his turn
  kMessage = 'S',   // a message into a game's message book
  kView = 'V',      // a view: best lists, logbook, points, maps, move table...
  kBull = 'B',      // the sysop: VEMOBULL beside the doors
  kKillGames = 'K', // the sysop: VEMOKILL beside the doors
  kSweep = 'W',     // a call whose start sweeps for time-outs, on a day 0 to 6 days on
  kEditGame = 'E',  // the sysop: VEMOEDIT saves a slot of a game (every field left as it is)
  kEditPlayer = 'P', // the sysop: VEMORECORD saves a player (every field left as it is)
  kDamage = 'X',    // a game record gets a torn tail (a disk, a sysop's tool)
  kRepair = 'J',    // the sysop: VEMOEDIT writes a damaged record back whole (J)
};
constexpr Op kOps[] = {Op::kCall,    Op::kHangUp,  Op::kStart, Op::kJoin, Op::kMove,     Op::kExchange,
                       Op::kGamble,  Op::kMessage, Op::kView,  Op::kBull, Op::kKillGames,
                       Op::kSweep,   Op::kEditGame, Op::kEditPlayer, Op::kDamage, Op::kRepair};

/// How the door of an action dies, if it does.
enum class Death : char {
  kNone = '-',
  kAtWait = 'w',   // SIGKILL while it waits for the key that does the work (its K record)
  kDelayed = 'd',  // SIGKILL a random while after that key
  kInCall = 's',   // SIGKILL at the entry of the first, second or third file call after that key
};

struct Action {
  int step = 0;
  int node = 0;  // 1..N; 0 for the sysop's programs
  Op op = Op::kCall;
  uint32_t pick = 0;
  Death death = Death::kNone;
};

std::string ActionText(const Action& a) {
  return std::to_string(a.step) + ":" + std::to_string(a.node) + static_cast<char>(a.op) + std::to_string(a.pick) +
         static_cast<char>(a.death);
}
std::string ListText(const std::vector<Action>& list) {
  std::string out;
  for (const Action& a : list) out += (out.empty() ? "" : " ") + ActionText(a);
  return out;
}
/// The list ListText wrote ("step:node op pick death" each); false if it is none.
bool ParseList(const std::string& text, std::vector<Action>* list) {
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    Action a;
    char op = 0, death = 0, colon = 0;
    std::istringstream w(word);
    if (!(w >> a.step >> colon >> a.node >> op >> a.pick >> death) || colon != ':') return false;
    a.op = static_cast<Op>(op);
    a.death = static_cast<Death>(death);
    if (std::find(std::begin(kOps), std::end(kOps), a.op) == std::end(kOps)) return false;
    if (death != '-' && death != 'w' && death != 'd') return false;
    list->push_back(a);
  }
  return true;
}

// ---- a script typed so that the work of every node happens at once ---------

struct Run {
  Node* node;
  Script script;
  std::size_t act;  // the burst whose key does the work
  Death death = Death::kNone;
  double delay_us = 0;
  int in_call = 0;  // kInCall: the file call to die in (0 the first)
  bool killed = false;
  bool killed_in_call = false;  // kInCall: at a call's entry (else once none followed)
  pid_t tracer = -1;
};

// ---- a kill inside a file call ---------------------------------------------------

/// The calls that change files, by their numbers on this machine.
bool ChangesFiles(long call) {
#ifdef __x86_64__
  switch (call) {
    case 74: case 75: case 76: case 77:     // fsync fdatasync truncate ftruncate
    case 82: case 86: case 87:              // rename link unlink
    case 263: case 264: case 265: case 316: // unlinkat renameat linkat renameat2
      return true;
  }
#else
  (void)call;
#endif
  return false;
}
constexpr const char* kFileCalls = "fsync,fdatasync,truncate,ftruncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat";

/// The call a process is in (its number), or -1 (running, or gone).
long CallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long call = -1;
  if (!(in >> call)) return -1;
  return call;
}
bool Traced(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("TracerPid:")) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

/// strace on the running door: each file call held 30 ms at its entry.
/// -1 where strace cannot trace here (none installed, no ptrace).
pid_t AttachTracer(pid_t door) {
#ifndef __x86_64__
  (void)door;
  return -1;
#else
  if (access("/usr/bin/strace", X_OK) != 0) return -1;
  const std::string target = std::to_string(door);
  const std::string trace = std::string("trace=") + kFileCalls;
  const std::string inject = std::string("inject=") + kFileCalls + ":delay_enter=30000";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Its own complaints (a delay that meets a signal) are no finding: a
    // door it lets go is killed at the next call or after a second.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    execl("/usr/bin/strace", "strace", "-qq", "-o", "/dev/null", "-e", trace.c_str(), "-e", inject.c_str(), "-p",
          target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Traced(door) && std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;  // strace gave up
  }
  if (Traced(door)) return pid;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
#endif
}

/// Kills each door at the entry of its chosen file call, or at the last it
/// makes once none follows for a second (then it waits, or is on its way
/// to the next lock). A door that ends of itself is let be: its tracer
/// ends with it. The tracer never lets a door go while it holds a call.
void KillInCalls(std::vector<Run*> dying) {
  struct Watch {
    Run* run;
    int seen = 0;
    bool in = false;
    std::chrono::steady_clock::time_point last;
  };
  std::vector<Watch> watches;
  const auto now = std::chrono::steady_clock::now();
  for (Run* r : dying) watches.push_back({r, 0, false, now});
  while (!watches.empty()) {
    for (auto w = watches.begin(); w != watches.end();) {
      Run& r = *w->run;
      const long call = CallOf(r.node->caller().pid());
      const bool in = ChangesFiles(call);
      if (in && !w->in) {
        ++w->seen;
        w->last = std::chrono::steady_clock::now();
      }
      w->in = in;
      bool over = false;
      if ((in && w->seen == r.in_call + 1) || std::chrono::steady_clock::now() - w->last > std::chrono::seconds(1)) {
        r.node->Kill();
        r.killed = true;
        r.killed_in_call = in;
        over = true;
      } else if (call < 0 && !std::filesystem::exists("/proc/" + std::to_string(r.node->caller().pid()) + "/syscall")) {
        over = true;  // it ended of itself
      }
      if (over) {
        waitpid(r.tracer, nullptr, 0);  // strace ends with its door
        r.tracer = -1;
        w = watches.erase(w);
      } else {
        ++w;
      }
    }
  }
}

/// Types the scripts in step (as testing::InStep), each shifted so that
/// every script's `act` burst is typed at the same moment; `at_act` runs
/// right after those keys went. Doors to be killed die then. Returns, per
/// run, -1 when every burst showed what it expected, else the burst that
/// did not.
std::vector<int> InStepAtOnce(std::vector<Run>& runs, const std::function<void()>& at_act) {
  std::vector<int> failed(runs.size(), -1);
  std::size_t aligned = 0, end = 0;
  for (const Run& r : runs) aligned = std::max(aligned, r.act);
  for (const Run& r : runs) end = std::max(end, aligned - r.act + r.script.size());
  bool acted = false;
  for (std::size_t g = 0; g < end; ++g) {
    auto burst_of = [&](std::size_t k) -> const Burst* {
      const Run& r = runs[k];
      const std::size_t shift = aligned - r.act;
      if (failed[k] >= 0 || r.killed || g < shift || g - shift >= r.script.size()) return nullptr;
      return &r.script[g - shift];
    };
    const bool at = g == aligned;
    if (at) {
      for (Run& r : runs) {
        if (r.death == Death::kAtWait && !r.killed && r.node->online()) {
          r.node->Kill();
          r.killed = true;
        }
        if (r.death == Death::kInCall && !r.killed && r.node->online()) {
          r.tracer = AttachTracer(r.node->caller().pid());
          if (r.tracer < 0) r.death = Death::kDelayed;  // no strace here
        }
      }
    }
    std::vector<Node*> typed;
    std::vector<std::pair<Caller*, std::string>> keys;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const Burst* b = burst_of(k);
      if (b == nullptr) continue;
      Node& n = *runs[k].node;
      if (b->call) n.Start();
      else keys.push_back({&n.caller(), b->keys});
      typed.push_back(&n);
    }
    Caller::TypeInStep(keys);
    if (at) {
      acted = true;
      if (at_act) at_act();
      std::vector<std::size_t> dying;
      for (std::size_t k = 0; k < runs.size(); ++k)
        if (runs[k].death == Death::kDelayed && burst_of(k) != nullptr) dying.push_back(k);
      std::sort(dying.begin(), dying.end(), [&](auto x, auto y) { return runs[x].delay_us < runs[y].delay_us; });
      std::vector<Run*> in_calls;
      for (Run& r : runs)
        if (r.tracer >= 0) in_calls.push_back(&r);
      KillInCalls(in_calls);
      const auto from = std::chrono::steady_clock::now();
      for (std::size_t k : dying) {
        const auto when = from + std::chrono::microseconds(static_cast<long>(runs[k].delay_us));
        while (std::chrono::steady_clock::now() < when) {
        }
        runs[k].node->Kill();
        runs[k].killed = true;
      }
    }
    std::vector<Node*> waiting;
    for (Node* n : typed)
      if (n->online()) waiting.push_back(n);
    for (std::size_t k = 0; k < runs.size(); ++k)
      if (burst_of(k) != nullptr && burst_of(k)->avatar) runs[k].node->caller().screen().SetAvatar(true);
    testing::WaitReady(waiting);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const Burst* b = burst_of(k);
      if (b == nullptr) continue;
      Caller& c = runs[k].node->caller();
      if (!b->expect.empty() && !testing::ScreenHas(c, b->expect)) failed[k] = static_cast<int>(g - (aligned - runs[k].act));
      else if (b->opens >= 0) runs[k].node->open_game = b->opens;
    }
  }
  if (!acted && at_act) at_act();
  return failed;
}

// ---- the board -----------------------------------------------------------------

/// What the door says once it stored an exchange.
constexpr const char* kExchanged = "Tickets wurden umgetauscht";

/// What the model knows of a game.
struct Known {
  testing::GameTexts texts;  // as last read
  bool over = false;
  bool results_taken = false;
};

/// An operation as it ran in a step.
struct Done {
  Action action;
  Op op;
  int game = 0;        // the game it worked on (a start: the game it got)
  bool acknowledged = false;  // the caller saw it through
  bool killed = false;
  games::Game before;  // the game before the step
  int messages_before = 0;
  int exchanges_shown_before = 0;  // times the caller had seen kExchanged
};

class Board {
 public:
  /// `node_dirs[k]`: the door directory as node k+1's machine sees it,
  /// with the door and the utilities installed. The files are read
  /// through the first, VEMOKILL runs in the last.
  explicit Board(std::vector<std::string> node_dirs, uint64_t seed) : node_dirs_(std::move(node_dirs)) {
    dir_ = node_dirs_.front();
    const int nodes = static_cast<int>(node_dirs_.size());
    for (int n = 1; n <= nodes; ++n) WriteConfig(n, 3);
    WriteFile("vemofang.cfg", "BOXNAME = Testbox\r\nBULLPATH = bull/\r\n");
    fs::create_directory(fs::path(dir_) / "bull");
    std::string empty_list;
    for (int k = 0; k < 20; ++k) empty_list += "\r\n";
    WriteFile("VEMOFANG.MYS", empty_list);
    WriteFile("VEMOFANG.DET", empty_list);
    for (int k = 0; k < nodes; ++k) {
      nodes_.push_back(std::make_unique<Node>(node_dirs_[k], node_dirs_[k] + "/vemofang", k + 1, kPeople[k], kModes[k]));
      nodes_.back()->seed = seed;
    }
  }
  ~Board() {
    for (auto& n : nodes_) n->Kill();
  }

  int node_count() const { return static_cast<int>(nodes_.size()); }
  const std::vector<std::string>& problems() const { return problems_; }
  int failed_step() const { return failed_step_; }

  /// Chooses the operations of step `step` at random (a node offline can
  /// only call), `kill_per_mille` of them with a door killed.
  std::vector<Action> Choose(int step, std::mt19937& rng, int kill_per_mille) {
    std::vector<Action> actions;
    for (auto& n : nodes_) {
      Action a;
      a.step = step;
      a.node = n->number();
      a.pick = static_cast<uint32_t>(rng());
      if (!n->online()) {
        if (rng() % 3 == 0) continue;
        a.op = rng() % 5 == 0 ? Op::kSweep : Op::kCall;
      } else {
        // Weighted by what the board offers him: his turn in a game, a game
        // to join; starts while few games wait for players.
        const std::string me = n->who().Name();
        int turns = 0, joinable = 0, filling = 0;
        for (const auto& [number, k] : games_) {
          const games::Game g = Load(number);
          const int slot = g.SlotOf(me);
          if (!g.Over() && g.player_count < games::kSlots) ++filling;
          if (slot == 0 && !g.Over() && g.player_count > 0 && g.player_count < games::kSlots) ++joinable;
          if (slot != 0 && (TurnOf(g, slot) == Turn::kTravel || TurnOf(g, slot) == Turn::kEscape)) ++turns;
        }
        const std::pair<Op, int> weights[] = {{Op::kHangUp, 4},
                                              {Op::kStart, games_.size() >= 14 ? 0 : filling < 3 ? 6 : 2},
                                              {Op::kJoin, joinable > 0 ? 12 : 0},
                                              {Op::kMove, turns > 0 ? 24 : 0},
                                              {Op::kExchange, turns > 0 ? 3 : 0},
                                              {Op::kGamble, turns > 0 ? 3 : 0},
                                              {Op::kMessage, 2},
                                              {Op::kView, 3}};
        int total = 0;
        for (auto [op, w] : weights) total += w;
        int roll = static_cast<int>(rng() % static_cast<unsigned>(total));
        for (auto [op, w] : weights) {
          if (roll < w) {
            a.op = op;
            break;
          }
          roll -= w;
        }
      }
      if (static_cast<int>(rng() % 1000) < kill_per_mille) {
        static constexpr Death kDeaths[] = {Death::kAtWait, Death::kDelayed, Death::kInCall};
        a.death = kDeaths[rng() % 3];
      }
      actions.push_back(a);
    }
    if (rng() % 5 == 0) actions.push_back({step, 0, Op::kBull, static_cast<uint32_t>(rng())});
    if (rng() % 6 == 0) actions.push_back({step, 0, Op::kKillGames, static_cast<uint32_t>(rng())});
    if (rng() % 6 == 0) actions.push_back({step, 0, Op::kEditGame, static_cast<uint32_t>(rng())});
    if (rng() % 8 == 0) actions.push_back({step, 0, Op::kEditPlayer, static_cast<uint32_t>(rng())});
    if (rng() % 15 == 0) actions.push_back({step, 0, Op::kDamage, static_cast<uint32_t>(rng())});
    if (!damaged_.empty() && rng() % 3 == 0) actions.push_back({step, 0, Op::kRepair, static_cast<uint32_t>(rng())});
    return actions;
  }

  /// Plays one step; false once a problem was found (problems()).
  bool Step(int step, const std::vector<Action>& actions) {
    std::vector<Run> runs;
    std::vector<Done> done;
    bool bull = false, kill_games = false;
    std::optional<Action> edit_game, edit_player, repair;
    std::set<int> busy;  // one action per node
    // The sysop's first: a record damaged now is damaged for the doors' choices.
    for (const Action& a : actions) {
      if (a.node != 0) continue;
      bull = bull || a.op == Op::kBull;
      kill_games = kill_games || a.op == Op::kKillGames;
      if (a.op == Op::kEditGame) edit_game = a;
      if (a.op == Op::kEditPlayer) edit_player = a;
      if (a.op == Op::kDamage) Damage(a);
      if (a.op == Op::kRepair) repair = a;
    }
    for (const Action& a : actions) {
      if (a.node == 0) continue;
      if (a.node > node_count() || busy.count(a.node) != 0) continue;
      Node& n = *nodes_[static_cast<std::size_t>(a.node - 1)];
      Done d;
      d.action = a;
      d.op = a.op;
      std::optional<Run> run = Plan(n, a, d);
      if (!run) continue;
      busy.insert(a.node);
      run->death = a.death;
      // A door that ends while strace holds it cannot end cleanly in the
      // test build (LeakSanitizer's check at exit needs ptrace itself).
      if (a.op == Op::kHangUp && run->death == Death::kInCall) run->death = Death::kDelayed;
      // A while after the key: from a tenth of a millisecond to a fifth of a second.
      run->delay_us = 100.0 * std::pow(2000.0, static_cast<double>(a.pick % 1000) / 1000.0);
      run->in_call = static_cast<int>(a.pick / 1000 % 3);
      runs.push_back(std::move(*run));
      done.push_back(d);
    }
    // VEMOKILL beside the doors only in a step that cannot end a game: a
    // game it removes must have been read over first (its results).
    bool kill_after = false;  // else after the step's audit
    if (kill_games)
      for (const Done& d : done)
        if (d.op == Op::kMove || d.op == Op::kSweep) kill_games = false, kill_after = true;
    // The sysop's editors are led to their last key first; that key goes
    // with the doors' keys.
    std::unique_ptr<Caller> game_editor, player_editor;
    if (edit_game && !kill_games) game_editor = OpenGameEditor(*edit_game);
    if (edit_player) player_editor = OpenPlayerEditor(*edit_player);
    int repairing = 0;
    std::unique_ptr<Caller> repairer;
    if (repair) repairer = OpenRepair(*repair, &repairing);

    std::unique_ptr<Caller> bull_run, kill_run;
    const std::vector<int> failed = InStepAtOnce(runs, [&] {
      if (game_editor) game_editor->Type("\r");
      if (player_editor) player_editor->Type("x");
      if (repairer) repairer->Type("j");
      if (bull) bull_run = StartUtility(dir_, "./vemobull");
      if (kill_games) kill_run = StartUtility(node_dirs_.back(), "./vemokill");
    });
    if (game_editor) CloseEditor(*game_editor, "<", 19, 48, "0\r", "Utility VEMOEDIT beendet", "VEMOEDIT");
    if (player_editor) CloseEditor(*player_editor, "Spieler Nr. :", 4, 35, "\r", "Utility VEMORECORD beendet", "VEMORECORD");
    // A sweep at the same instant may punish in the game once it is whole
    // again: then the game's own audit reads the record. Any call's start
    // may sweep: a Mr. X who moved on a day ahead (a sweep's door plays on
    // with its calendar) is overdue today after fewer days.
    bool sweeping = false;
    for (const Done& d : done) sweeping = sweeping || d.op == Op::kSweep || d.op == Op::kCall;
    if (repairer) CloseRepair(*repairer, repairing, !sweeping);
    for (const Done& d : done)
      if (d.op == Op::kSweep) WriteConfig(d.action.node, 3);
    if (bull_run && bull_run->WaitExit() != 0) Problem("VEMOBULL did not end with 0");
    if (kill_run && kill_run->WaitExit() != 0) Problem("VEMOKILL did not end with 0");
    if (bull_run) ++counts_["VEMOBULL"];
    if (kill_run) ++counts_["VEMOKILL"];

    for (std::size_t k = 0; k < runs.size(); ++k) {
      Done& d = done[k];
      Node& n = *runs[k].node;
      d.killed = runs[k].killed;
      if (d.op == Op::kCall || d.op == Op::kSweep) (d.killed ? maybe_registered_ : registered_).insert(n.who().Name());
      if (d.killed) {
        const Death death = runs[k].death;
        ++counts_[std::string("killed ") + (death == Death::kAtWait   ? "at the wait"
                                            : death == Death::kInCall ? (runs[k].killed_in_call ? "in a file call" : "once its file calls were done")
                                                                      : "after the key")];
        continue;
      }
      if (failed[k] >= 0) {
        if (runs[k].script[static_cast<std::size_t>(failed[k])].patient)
          Problem("node " + std::to_string(n.number()) + " did not start:\n" + testing::ScreenText(n.caller()));
        ++counts_["cut short by another node"];
        continue;
      }
      if (d.op == Op::kExchange && n.caller().TimesShown(kExchanged) == d.exchanges_shown_before) {
        // No word that it is stored: refused, for the tickets went meanwhile
        // (say to a sweep), or for the game moved on under him (another
        // node's catch ended it, a sweep passed his turn). Then the record
        // must show his tickets as they were.
        bool lacking = false;
        for (const Exchange& e : kExchanges)
          lacking = lacking || testing::ScreenHas(n.caller(), std::string(e.refusal).substr(0, 12)) ||
                    testing::ScreenHas(n.caller(), std::string(e.full).substr(0, 12));
        ++counts_[lacking ? "exchanges refused" : "exchanges the game outran"];
        const games::Game now = Load(d.game);
        const int slot = now.SlotOf(n.who().Name());
        if (slot != 0 && now.Slot(slot).tickets != d.before.Slot(d.before.SlotOf(n.who().Name())).tickets)
          Problem("node " + std::to_string(n.number()) + " " + ActionText(d.action) + " in game " +
                  std::to_string(d.game) + ": the tickets changed, but the door did not say so:\n" +
                  testing::ScreenText(n.caller()));
        continue;
      }
      d.acknowledged = true;
      ++counts_[std::string(1, static_cast<char>(d.op))];
      if (d.op == Op::kStart) {
        d.game = testing::StartedGame(n.caller());
        if (d.game == 0) {
          Problem("a start without its number:\n" + testing::ScreenText(n.caller()));
          continue;
        }
        n.caller().Type(" ");
        if (!n.caller().WaitFor("du bist Spieler Nr.1")) Problem("a start that does not show its game");
      }
      if (d.op == Op::kHangUp) {
        if (const int code = n.caller().WaitExit(30000); code != 0)
          Problem("node " + std::to_string(n.number()) + ": a door that did not end with 0 but " + std::to_string(code) +
                  "; the kit's log ends:\n" + LogTail(8));
        n.Forget();
      }
    }
    Settle();
    if (problems_.empty()) Audit(done, kill_games);
    if (problems_.empty() && kill_after) {
      if (StartUtility(node_dirs_.back(), "./vemokill")->WaitExit() != 0) Problem("VEMOKILL did not end with 0");
      ++counts_["VEMOKILL after the step"];
      std::vector<Done> none;
      Audit(none, true);
    }
    if (!problems_.empty() && failed_step_ < 0) failed_step_ = step;
    return problems_.empty();
  }

  /// Everyone hangs up; one more call a minute later tidies what killed
  /// doors left; the player file and best lists must then be exactly the
  /// finished games, and nothing may be left behind.
  void Finish() {
    for (auto& n : nodes_)
      if (n->online() && n->Quit() != 0) Problem("node " + std::to_string(n->number()) + " did not end with 0");
    for (const std::string& name : HiddenFiles())
      fs::last_write_time(fs::path(dir_) / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    Node& last = *nodes_.front();
    if (testing::InStep({{&last, last.CallScript()}})[0] >= 0) Problem("the last call did not start");
    else if (last.Quit() != 0) Problem("the last call did not end with 0");
    std::vector<Done> none;
    Audit(none, false);
    for (auto& [number, k] : games_) TakeResults(k);

    // Everyone who called is in the player file; one whose first call was
    // killed may be.
    registered_.insert(last.who().Name());
    const std::string player_file = testing::FileBytes(dir_ + "/PLAYERS.DAT");
    for (const std::string& name : maybe_registered_)
      for (const players::PlayerRecord& r : players::ParsePlayerFile(player_file))
        if (r.Name() == name) registered_.insert(name);
    const std::vector<std::string> names(registered_.begin(), registered_.end());
    std::vector<testing::Result> mr_x, detectives;
    for (const auto& r : results_) (r.mr_x ? mr_x : detectives).push_back(r);
    for (const std::string& p : testing::AuditPlayerFile(player_file, names, results_))
      Problem(p);
    for (auto [file, results] : {std::pair{players::kMysListName, &mr_x}, std::pair{players::kDetListName, &detectives}})
      for (const std::string& p : testing::AuditBestList(testing::FileBytes(dir_ + "/" + file), file, *results))
        Problem(p);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name[0] == '.' && name != doorkit::kDirectoryLockName) Problem("left behind: " + name);
      if (name.rfind("GAME", 0) == 0 && games_.count(std::atoi(name.c_str() + 4)) == 0)
        Problem("left behind: " + name);
    }
    const std::string log = testing::FileBytes(dir_ + "/DOORKIT.LOG");
    if (log.find("Runtime error") != std::string::npos) Problem("a runtime error in the log:\n" + log);
  }

  void PrintCounts() const {
    std::string out;
    for (const auto& [what, n] : counts_) out += "  " + what + ": " + std::to_string(n) + "\n";
    std::printf("%zu games at the end, %zu results\n%s", games_.size(), results_.size(), out.c_str());
  }

 private:
  void WriteFile(const std::string& name, std::string_view contents) const {
    std::ofstream(fs::path(dir_) / name, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  void Problem(const std::string& what) { problems_.push_back(what); }
  /// The last `lines` lines of the kit's log.
  std::string LogTail(int lines) const {
    const std::string log = testing::FileBytes(dir_ + "/DOORKIT.LOG");
    std::size_t at = log.size();
    for (int n = 0; n <= lines && at > 0; ++n) at = log.rfind('\n', at - 1) == std::string::npos ? 0 : log.rfind('\n', at - 1);
    return log.substr(at);
  }
  void WriteConfig(int node, int countdown) const {
    WriteFile("vemofang.cf" + std::to_string(node),
              "BOXNAME = Testbox\r\nDROPFILE=DORINFO" + std::to_string(node) + ".DEF\r\nBBSPATH=" +
                  node_dirs_[static_cast<std::size_t>(node - 1)] + "/\r\nMAXGAMES=20\r\nMAXGAMESPLAYER=20\r\nMAXINIT=10\r\nCOUNTDOWN=" +
                  std::to_string(countdown) + "\r\n");
  }

  static constexpr const char* kTornTail = "xyz";

  /// A game record (not over, not in a step) gets a torn tail while every
  /// door waits for its caller.
  void Damage(const Action& a) {
    std::vector<int> numbers;
    for (const auto& [number, k] : games_)
      if (!JournalPending(number) && damaged_.count(number) == 0 && !k.over) numbers.push_back(number);
    if (numbers.empty()) return;
    const int number = numbers[a.pick % numbers.size()];
    const std::string path = dir_ + "/" + games::FilesOf(number).dat;
    const std::string before = testing::FileBytes(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << kTornTail;
    damaged_[number] = before;
    ++counts_["records damaged"];
  }
  /// VEMOEDIT at a damaged game's question whether to write it back whole;
  /// the J follows with the doors' keys.
  std::unique_ptr<Caller> OpenRepair(const Action& a, int* number) {
    if (damaged_.empty()) return nullptr;
    auto it = damaged_.begin();
    std::advance(it, static_cast<long>(a.pick % damaged_.size()));
    *number = it->first;
    auto c = StartEditor("vemoedit");
    if (!c->Answer("Eingabe 0 fuer ENDE", std::to_string(*number) + "\r")) return nullptr;
    if (!c->Answer("Ganz neu schreiben: Slots 1-", "\rx")) return nullptr;
    c->WaitReady();
    c->Watch("Spiel ganz neu geschrieben");
    return c;
  }
  void CloseRepair(Caller& c, int number, bool exactly) {
    if (!c.Answer("Eingabe 0 fuer ENDE", "0\r") || c.WaitExit() != 0) return Problem("VEMOEDIT's repair did not end");
    if (!c.Showed("Spiel ganz neu geschrieben")) return Problem("VEMOEDIT did not write game " + std::to_string(number) + " back");
    const std::string now = testing::FileBytes(dir_ + "/" + games::FilesOf(number).dat), was = damaged_[number];
    if (exactly && now != was) {
      std::size_t at = 0;
      while (at < now.size() && at < was.size() && now[at] == was[at]) ++at;
      Problem("game " + std::to_string(number) + " written back whole is not the record it was: " +
              std::to_string(now.size()) + " bytes, were " + std::to_string(was.size()) + ", first difference at " +
              std::to_string(at) + " (slot " + std::to_string(at / games::kSlotSize + 1) + ", byte " +
              std::to_string(at % games::kSlotSize) + ")");
    }
    damaged_.erase(number);
    ++counts_["records written back whole (J)"];
  }

  // ---- the sysop's editors, on the console of the first machine

  std::unique_ptr<Caller> StartEditor(const std::string& program) const {
    Caller::Options options;
    options.program = dir_ + "/" + program;
    options.args = {"--no-pause"};
    options.cwd = dir_;
    options.local_console = true;
    return Caller::Start(options);
  }
  /// VEMOEDIT with a slot of a game open, every field but the last passed
  /// with Enter: the next Enter saves it. None when there is no game.
  std::unique_ptr<Caller> OpenGameEditor(const Action& a) {
    std::vector<int> numbers;
    for (const auto& [number, k] : games_)
      if (!JournalPending(number) && damaged_.count(number) == 0 && Load(number).player_count > 0)
        numbers.push_back(number);
    if (numbers.empty()) return nullptr;
    const int number = numbers[a.pick % numbers.size()];
    const int slot = 1 + static_cast<int>((a.pick / 97) % static_cast<uint32_t>(Load(number).player_count));
    auto c = StartEditor("vemoedit");
    if (!c->WaitFor("<", 19, 48)) return nullptr;
    c->Type(std::to_string(number) + "\r");
    if (!c->WaitFor("<  >", 24, 70)) return nullptr;
    c->Type(std::to_string(slot) + "\r" + std::string(7, '\r'));
    c->WaitReady();
    c->Watch("inzwischen geaendert");
    return c;
  }
  /// VEMORECORD with a player open, every field passed with Enter: the
  /// next key saves him.
  std::unique_ptr<Caller> OpenPlayerEditor(const Action& a) {
    const auto records = players::ParsePlayerFile(testing::FileBytes(dir_ + "/PLAYERS.DAT"));
    if (records.empty() || records.size() >= 20) return nullptr;
    auto c = StartEditor("vemorecord");
    if (!c->WaitFor("Spieler Nr. :", 4, 35)) return nullptr;
    c->Type(std::to_string(1 + a.pick % records.size()) + "\r");
    if (!c->WaitFor("Spieler Nr.                    : ", 1, 1)) return nullptr;
    c->Type(std::string(9, '\r'));
    c->WaitReady();
    c->Watch("inzwischen geaendert");
    return c;
  }
  /// After the save: back at its first prompt, the editor is left.
  void CloseEditor(Caller& c, const char* prompt, int row, int column, const char* leave, const char* ended,
                   const std::string& name) {
    if (!c.WaitFor(prompt, row, column)) return Problem(name + " did not come back after its save");
    ++counts_[name + (c.Showed("inzwischen geaendert") ? " saves refused (changed meanwhile)" : " saves")];
    c.Type(leave);
    if (!c.WaitFor(ended, 20, 2) || c.WaitExit() != 0) Problem(name + " did not end with 0");
  }

  games::Game Load(int number) const {
    games::Game game;
    game.files = games::FilesOf(number);
    games::ParseGameRecord(testing::FileBytes(dir_ + "/" + game.files.dat), game);
    return game;
  }
  std::vector<std::string> HiddenFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string()[0] == '.' && entry.path().filename() != doorkit::kDirectoryLockName)
        names.push_back(entry.path().filename().string());
    return names;
  }
  bool JournalPending(int number) const {
    return fs::exists(fs::path(dir_) / games::JournalName(games::FilesOf(number)));
  }
  static int MessagesBy(const std::string& msg, const std::string& name) {
    int count = 0;
    for (const std::string& line : games::SplitTextLines(msg, 255))
      count += line.rfind(name + " teilt Euch am ", 0) == 0;
    return count;
  }

  /// The games of the model in which `pred` holds for the node's slot.
  std::vector<int> GamesWhere(const std::function<bool(const games::Game&)>& pred) const {
    std::vector<int> out;
    for (const auto& [number, k] : games_) {
      if (JournalPending(number) || damaged_.count(number) != 0) continue;
      if (pred(Load(number))) out.push_back(number);
    }
    return out;
  }

  /// The script of an action for node `n` on the board as it stands; none
  /// when it does not fit.
  std::optional<Run> Plan(Node& n, const Action& a, Done& d) {
    const std::string me = n.who().Name();
    uint32_t pick = a.pick;
    auto take = [&pick](std::size_t size) {
      const std::size_t k = pick % size;
      pick /= static_cast<uint32_t>(size);
      return k;
    };
    auto run = [&](Script s, std::size_t act) { return std::optional<Run>(Run{&n, std::move(s), act}); };
    if (a.op == Op::kCall || a.op == Op::kSweep) {
      if (n.online()) return std::nullopt;
      // A sweep's call is on a day 0 to 6 days on, its countdown as many
      // days (0 or 7 for today): a detective behind whose Mr. X moved today
      // is overdue then, and one whose Mr. X moved on another day may be.
      // Later calls of the node are today's again.
      n.days_ahead = 0;
      if (a.op == Op::kSweep) {
        n.days_ahead = static_cast<int>(pick % 7);
        WriteConfig(n.number(), n.days_ahead != 0 ? n.days_ahead : (pick / 7) % 2 == 0 ? 0 : 7);
      }
      return run(n.CallScript(), 2);  // the title's key: the scan, the tidying and the sweep follow it
    }
    if (!n.online()) return std::nullopt;
    auto at_turn = [&](const games::Game& g) {
      const int slot = g.SlotOf(me);
      const Turn t = slot == 0 ? Turn::kSpectator : TurnOf(g, slot);
      return t == Turn::kTravel || t == Turn::kEscape;
    };
    switch (a.op) {
      case Op::kHangUp: {
        Script s = n.ToMainMenu();
        s.push_back({"q", "...bis zum naechsten Mal !"});
        return run(s, s.size() - 1);
      }
      case Op::kStart: {
        Script s = n.ToMainMenu();
        s.push_back({"n", "ist initialisiert"});
        return run(s, s.size() - 1);
      }
      case Op::kJoin: {
        const auto open = GamesWhere([&](const games::Game& g) {
          return !g.damaged && g.player_count > 0 && g.player_count < games::kSlots && g.SlotOf(me) == 0 && !g.Over();
        });
        if (open.empty()) return std::nullopt;
        // Mostly the fullest, so games fill and begin.
        std::vector<int> fullest = open;
        std::stable_sort(fullest.begin(), fullest.end(),
                         [&](int x, int y) { return Load(x).player_count > Load(y).player_count; });
        d.game = fullest[take(2) == 0 ? 0 : take(fullest.size())];
        d.before = Load(d.game);
        Script s = n.ToMainMenu();
        s.push_back({"m"});
        s.push_back({std::to_string(d.game) + "\r", "in diesem Game"});
        return run(s, s.size() - 1);
      }
      case Op::kMove:
      case Op::kExchange:
      case Op::kGamble: {
        const auto mine = GamesWhere(at_turn);
        if (mine.empty()) return std::nullopt;
        d.game = mine[take(mine.size())];
        d.before = Load(d.game);
        const games::Game& g = d.before;
        const int slot = g.SlotOf(me);
        Script s = n.ToGame(d.game);
        if (TurnOf(g, slot) == Turn::kEscape) {
          if (a.op != Op::kMove) return std::nullopt;
          Burst escape{"r"};
          escape.stores = Stores::kEnd;
          s.push_back(escape);
          return run(s, s.size() - 1);
        }
        Script tail;
        if (a.op == Op::kGamble) {
          if (!testing::MayGamble(g, slot, LastLogLine(d.game))) return std::nullopt;
          tail = testing::GambleScript();
        } else if (a.op == Op::kExchange) {
          std::vector<char> keys;
          for (const Exchange& e : kExchanges) {
            bool can = true;
            for (int t = 0; t < screens::kTicketKinds; ++t)
              can = can && g.Slot(slot).tickets[t] >= e.give[t] && g.Slot(slot).tickets[t] + e.get[t] <= 255;
            if (can) keys.push_back(static_cast<char>(e.key - 'A' + 'a'));
          }
          if (keys.empty()) return std::nullopt;
          tail = testing::ExchangeScript(keys[take(keys.size())]);
          // The door's word that it stored the exchange stands only two
          // seconds: watched for as it comes, once per call.
          if (watching_[n.number()] != n.calls) {
            n.caller().Watch(kExchanged);
            watching_[n.number()] = n.calls;
          }
          d.exchanges_shown_before = n.caller().TimesShown(kExchanged);
        } else {
          tail = testing::MoveScript(RandomPlan(g, d.game, slot, take));
        }
        std::size_t act = 0;
        for (std::size_t i = 0; i < tail.size(); ++i)
          if (tail[i].stores != Stores::kNothing) {
            act = i;
            break;
          }
        const std::size_t lead = s.size();
        s.insert(s.end(), tail.begin(), tail.end());
        return run(s, lead + act);
      }
      case Op::kMessage: {
        const auto mine = GamesWhere([&](const games::Game& g) { return g.SlotOf(me) != 0; });
        if (mine.empty()) return std::nullopt;
        d.game = mine[take(mine.size())];
        d.before = Load(d.game);
        d.messages_before = MessagesBy(testing::FileBytes(dir_ + "/" + games::FilesOf(d.game).msg), me);
        Script s = n.ToGame(d.game);
        s.push_back({"s"});
        s.push_back({"Gruss von " + std::to_string(a.step) + "\r"});
        return run(s, s.size() - 1);
      }
      case Op::kView: {
        // On the screen he is on: the main menu's lists and notes, or a
        // game's books, points, maps and tables.
        static const char* kMenuViews[] = {"a", "u", "d", "s", "r"};
        static const char* kGameViews[] = {"f", "l", "p", "z", "o", "n", "1", "4", "8"};
        Script s;
        if (n.open_game != 0 && take(4) != 0)
          s.push_back({kGameViews[take(std::size(kGameViews))]});
        else {
          s = n.ToMainMenu();
          s.push_back({kMenuViews[take(std::size(kMenuViews))]});
        }
        return run(s, s.size() - 1);
      }
      default:
        return std::nullopt;
    }
  }

  /// A move: by the planner towards one of the three ends, or with a ticket
  /// and a destination drawn at random among those he may take.
  /// Mostly towards the game's own end (its number says which), so that
  /// Mr. X and the detectives pull one way and games end.
  static testing::Plan RandomPlan(const games::Game& g, int number, int slot,
                                  const std::function<std::size_t(std::size_t)>& take) {
    const std::size_t how = take(8);
    if (how < 6) return testing::PlanMove(g, slot, static_cast<testing::Aim>(number % 3));
    if (how == 6) return testing::PlanMove(g, slot, static_cast<testing::Aim>(take(3)));
    const games::GameSlot& me = g.Slot(slot);
    const screens::DestinationBlock block = screens::Destinations(me.town);
    std::vector<std::pair<int, int>> choices;  // kind, town
    for (int kind = 0; kind < screens::kTicketKinds; ++kind) {
      if (me.tickets[kind] == 0) continue;
      for (uint8_t town : block.Of(static_cast<screens::TicketKind>(kind))) {
        if (town == 0) continue;
        bool other_detective = false;
        for (int k = 2; k <= games::kSlots; ++k) other_detective = other_detective || (k != slot && g.Slot(k).town == town);
        if (slot != 1 && other_detective) continue;
        choices.push_back({kind, town});
      }
    }
    if (choices.empty()) return testing::PlanMove(g, slot, testing::Aim::kEscape);
    const auto [kind, town] = choices[take(choices.size())];
    testing::Plan plan;
    plan.kind_key = static_cast<char>('1' + kind);
    plan.destination = town;
    if (slot == 1) {
      for (int k = 2; k <= games::kSlots; ++k) plan.questions += g.Slot(k).town == town;
      plan.surrender = plan.questions > 0 && take(2) == 0;
    } else {
      plan.captures = town == g.Slot(1).town;
    }
    return plan;
  }

  std::string LastLogLine(int number) const {
    const auto lines = games::SplitTextLines(testing::FileBytes(dir_ + "/" + games::FilesOf(number).log), 255);
    return lines.empty() ? "" : lines.back();
  }

  /// Brings every door to the main menu or a game screen.
  void Settle() {
    std::vector<Node*> all;
    for (auto& n : nodes_) all.push_back(n.get());
    const std::vector<Showing> showing = testing::SettleAll(all);
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (!all[k]->online()) continue;
      if (showing[k] == Showing::kEnded) {
        Problem("node " + std::to_string(all[k]->number()) + "'s door ended by itself:\n" +
                testing::ScreenText(all[k]->caller()));
        all[k]->Forget();
      } else if (showing[k] == Showing::kOther) {
        Problem("node " + std::to_string(all[k]->number()) + " is stuck:\n" + testing::ScreenText(all[k]->caller()));
      }
    }
  }

  void TakeResults(Known& k) {
    if (!k.over || k.results_taken) return;
    const testing::GameAudit a = testing::Audit(k.texts);
    results_.insert(results_.end(), a.results.begin(), a.results.end());
    k.results_taken = true;
  }

  /// Reads every file against the model after a step.
  void Audit(const std::vector<Done>& done, bool kill_games) {
    std::set<int> on_disk;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.rfind("GAME", 0) == 0 && name.ends_with(".DAT"))
        on_disk.insert(std::atoi(name.c_str() + 4));
    }
    std::set<int> started, maybe_started;
    int killed_starts = 0;
    for (const Done& d : done) {
      if (d.op != Op::kStart) continue;
      if (d.acknowledged) started.insert(d.game);
      if (d.killed) ++killed_starts;
    }
    // Games that appeared: by a start the caller saw, or one a killed door
    // may have finished.
    for (int number : on_disk) {
      if (games_.count(number) != 0) continue;
      if (started.count(number) == 0) {
        if (killed_starts == 0) {
          Problem("game " + std::to_string(number) + " appeared without a start");
          continue;
        }
        --killed_starts;
      }
      games_[number] = Known{};
    }
    for (int number : started)
      if (on_disk.count(number) == 0) Problem("game " + std::to_string(number) + " was started, its record is not there");
    // Games that went: only finished ones, by VEMOKILL.
    for (auto it = games_.begin(); it != games_.end();) {
      if (on_disk.count(it->first) != 0) {
        ++it;
        continue;
      }
      if (!(kill_games && it->second.over))
        Problem("game " + std::to_string(it->first) + " vanished (" +
                (it->second.over ? "over, but no VEMOKILL ran)" : "not over)"));
      else TakeResults(it->second);
      it = games_.erase(it);
    }
    // Each game: its files against each other, and against what they were.
    for (auto& [number, k] : games_) {
      if (JournalPending(number)) continue;  // a killed door's step: the next start completes it
      testing::GameTexts now = testing::ReadGame(dir_, number);
      if (auto torn = damaged_.find(number); torn != damaged_.end()) {
        // Nothing may touch a damaged game but the sysop's J.
        if (now.dat != torn->second + kTornTail || now.log != k.texts.log || now.msg != k.texts.msg ||
            now.tim != k.texts.tim)
          Problem("game " + std::to_string(number) + ": a damaged game was changed");
        continue;
      }
      const testing::GameAudit a = testing::Audit(now);
      for (const std::string& p : a.problems) Problem(p);
      for (auto [part, old, is] : {std::tuple{"logbook", &k.texts.log, &now.log}, std::tuple{"travel record", &k.texts.tim, &now.tim},
                                   std::tuple{"message book", &k.texts.msg, &now.msg}})
        if (!is->starts_with(*old))
          Problem("game " + std::to_string(number) + ": the " + part + " is not what it was and an append");
      k.texts = now;
      k.over = a.over;
    }
    // Every step the caller saw done is stored. A door killed in its own
    // step on a game leaves that step's journal for the next start to
    // complete: a step another caller saw done there before it is not
    // judged by the journal. A start-up killed (a call, a sweep) may have
    // been in any game's step: its tidying completes journals, its sweep
    // punishes through them.
    std::set<int> killed_in;
    bool start_killed = false;
    for (const Done& d : done) {
      if (d.killed && d.game != 0) killed_in.insert(d.game);
      start_killed = start_killed || (d.killed && (d.op == Op::kCall || d.op == Op::kSweep));
    }
    for (const Done& d : done) {
      if (!d.acknowledged || d.game == 0 || games_.count(d.game) == 0) continue;
      const std::string who = nodes_[static_cast<std::size_t>(d.action.node - 1)]->who().Name();
      const std::string what = "node " + std::to_string(d.action.node) + " (" + who + ") " + ActionText(d.action) +
                               " in game " + std::to_string(d.game) + ": ";
      if (JournalPending(d.game)) {
        if (killed_in.count(d.game) == 0 && !start_killed)
          Problem(what + "a journal is left after a step the caller saw done");
        continue;
      }
      const games::Game g = Load(d.game);
      switch (d.op) {
        case Op::kStart:
          if (g.player_count < 1 || g.Slot(1).name != who) Problem(what + "the started game is not his");
          break;
        case Op::kJoin:
          if (g.SlotOf(who) == 0) Problem(what + "the join is not stored");
          break;
        case Op::kMove: {
          const int slot = d.before.SlotOf(who);
          if (!g.Over() && g.Slot(slot).move <= d.before.Slot(slot).move) Problem(what + "the move is not stored");
          break;
        }
        case Op::kExchange: {
          const int slot = d.before.SlotOf(who);
          if (g.Slot(slot).tickets == d.before.Slot(slot).tickets) Problem(what + "the exchange is not stored");
          break;
        }
        case Op::kGamble:
          if (games_[d.game].texts.log.find(games::GambleLine(who)) == std::string::npos)
            Problem(what + "the gamble is not in the logbook");
          break;
        case Op::kMessage:
          if (MessagesBy(games_[d.game].texts.msg, who) != d.messages_before + 1)
            Problem(what + "the message is not stored once");
          break;
        default:
          break;
      }
    }
  }

  std::vector<std::string> node_dirs_;
  std::string dir_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::map<int, Known> games_;
  std::vector<testing::Result> results_;
  std::vector<std::string> problems_;
  int failed_step_ = -1;
  std::map<std::string, int> counts_;
  std::set<std::string> registered_, maybe_registered_;
  std::map<int, std::string> damaged_;  // games given a torn tail: the record before
  std::map<int, int> watching_;         // node: the call whose caller watches for kExchanged
};

// ---- the runs --------------------------------------------------------------------

/// Where a board's doors run: one directory, or two mounts of one volume
/// (nodes of the first half on one machine, the rest on the other).
struct Place {
  std::unique_ptr<doorkit::testing::GlusterRig> rig;
  std::unique_ptr<DoorInstallation> install;
  std::vector<std::string> dirs;
};
using MakePlace = std::function<std::unique_ptr<Place>(int nodes, std::string* why_not)>;

/// The built programs: VEMO_SIM_DOOR_DIR plays a board with another build.
fs::path BuiltDoor() {
  const char* other = std::getenv("VEMO_SIM_DOOR_DIR");
  return other != nullptr && *other != '\0' ? fs::path(other) : fs::path(VEMO_BINARY_DIR) / "door";
}

std::unique_ptr<Place> OneMachine(int nodes, std::string*) {
  auto place = std::make_unique<Place>();
  place->install = std::make_unique<DoorInstallation>(BuiltDoor().string(), "vemofang");
  for (const char* utility : {"vemokill", "vemobull", "vemoedit", "vemorecord"})
    fs::copy_file(BuiltDoor() / utility, fs::path(place->install->dir()) / utility);
  place->dirs.assign(static_cast<std::size_t>(nodes), place->install->dir());
  return place;
}

std::unique_ptr<Place> TwoMachines(int nodes, std::string* why_not) {
  auto place = std::make_unique<Place>();
  place->rig = doorkit::testing::GlusterRig::Start(why_not);
  if (!place->rig) return nullptr;
  const std::string a = place->rig->mount_a() + "/door", b = place->rig->mount_b() + "/door";
  fs::create_directory(a);
  const fs::path built = BuiltDoor();
  for (const char* program : {"vemofang", "vemokill", "vemobull", "vemoedit", "vemorecord"}) {
    fs::copy_file(built / program, fs::path(a) / program);
    fs::permissions(fs::path(a) / program, fs::perms::owner_all);
  }
  fs::copy(built / "GRAPH", fs::path(a) / "GRAPH", fs::copy_options::recursive);
  place->dirs.assign(static_cast<std::size_t>(nodes), b);
  std::fill(place->dirs.begin(), place->dirs.begin() + (nodes + 1) / 2, a);
  return place;
}

struct Outcome {
  std::vector<Action> played;  // the operations as chosen (or given)
  std::vector<std::string> problems;
  int failed_step = -1;
};

/// Plays a board: the operations of `given` if not empty, else `steps`
/// steps chosen at random from `seed`.
Outcome Play(uint64_t seed, int steps, int nodes, const std::vector<Action>& given, const MakePlace& make, bool print) {
  Outcome out;
  std::string why_not;
  std::unique_ptr<Place> place = make(nodes, &why_not);
  if (!place) {
    out.problems.push_back("no place to play: " + why_not);
    return out;
  }
  std::vector<std::string> hook_problems;
  auto old_hook = Caller::SetFailureHook([&](const std::string& message, const char* file, int line) {
    hook_problems.push_back(std::string(file) + ":" + std::to_string(line) + ": " + message);
  });
  {
    Board board(place->dirs, seed);
    std::mt19937 rng(static_cast<unsigned>(seed));
    const int kill_per_mille = EnvNumber("VEMO_SIM_KILLS", 40);
    bool ok = true;
    int last_step = -1;
    if (!given.empty()) {
      for (std::size_t i = 0; i < given.size() && ok;) {
        std::vector<Action> step;
        const int number = given[i].step;
        while (i < given.size() && given[i].step == number) step.push_back(given[i++]);
        out.played.insert(out.played.end(), step.begin(), step.end());
        last_step = number;
        ok = board.Step(number, step) && hook_problems.empty();
      }
    } else {
      for (int s = 0; s < steps && ok; ++s) {
        const std::vector<Action> step = board.Choose(s, rng, kill_per_mille);
        out.played.insert(out.played.end(), step.begin(), step.end());
        last_step = s;
        ok = board.Step(s, step) && hook_problems.empty();
      }
    }
    if (ok) board.Finish();
    out.problems = board.problems();
    out.failed_step = board.failed_step() >= 0 || ok ? board.failed_step() : last_step;
    if (print) board.PrintCounts();
  }
  Caller::SetFailureHook(old_hook);
  out.problems.insert(out.problems.end(), hook_problems.begin(), hook_problems.end());
  return out;
}

/// Delta debugging (ddmin) over `units` (each a group of operations): the
/// fewest units found that still fail, within `budget` replays.
std::vector<std::vector<Action>> ShrinkUnits(std::vector<std::vector<Action>> units, int* budget,
                                             const std::function<bool(const std::vector<Action>&)>& fails) {
  auto flat = [](const std::vector<std::vector<Action>>& u) {
    std::vector<Action> out;
    for (const auto& group : u) out.insert(out.end(), group.begin(), group.end());
    return out;
  };
  std::size_t n = 2;
  while (units.size() >= 2 && *budget > 0) {
    const std::size_t chunk = (units.size() + n - 1) / n;
    bool reduced = false;
    // Each complement (a chunk removed) first, then each chunk alone.
    for (int pass = 0; pass < 2 && !reduced; ++pass) {
      if (pass == 1 && n == 2) break;  // with two chunks, a chunk alone is the other's complement
      for (std::size_t start = 0; start < units.size() && *budget > 0; start += chunk) {
        const auto from = units.begin() + static_cast<std::ptrdiff_t>(start);
        const auto to = units.begin() + static_cast<std::ptrdiff_t>(std::min(units.size(), start + chunk));
        std::vector<std::vector<Action>> candidate;
        if (pass == 0) {
          candidate.assign(units.begin(), from);
          candidate.insert(candidate.end(), to, units.end());
        } else {
          candidate.assign(from, to);
        }
        --*budget;
        if (fails(flat(candidate))) {
          units = candidate;
          n = pass == 0 ? std::max<std::size_t>(n - 1, 2) : 2;
          reduced = true;
          break;
        }
      }
    }
    if (!reduced) {
      if (n >= units.size()) break;
      n = std::min(units.size(), n * 2);
    }
  }
  return units;
}

/// Shrinks a failing list: first to the failing step on a board whose
/// callers only called and hung up before it, then by whole steps, then by
/// single operations.
std::vector<Action> Shrink(std::vector<Action> list, int budget,
                           const std::function<bool(const std::vector<Action>&)>& fails) {
  if (!list.empty() && budget > 0) {
    std::vector<Action> called;
    for (const Action& a : list)
      if (a.step == list.back().step || a.op == Op::kCall || a.op == Op::kSweep || a.op == Op::kHangUp)
        called.push_back(a);
    --budget;
    if (called.size() < list.size() && fails(called)) list = called;
  }
  std::vector<std::vector<Action>> steps;
  for (const Action& a : list) {
    if (steps.empty() || steps.back().front().step != a.step) steps.push_back({});
    steps.back().push_back(a);
  }
  steps = ShrinkUnits(steps, &budget, fails);
  std::vector<std::vector<Action>> singles;
  for (const auto& step : steps)
    for (const Action& a : step) singles.push_back({a});
  singles = ShrinkUnits(singles, &budget, fails);
  std::vector<Action> out;
  for (const auto& single : singles) out.push_back(single.front());
  return out;
}

/// `shrink_lists`: how many lists the shrinking tries unless VEMO_SIM_SHRINK says.
void PlayBoard(const MakePlace& make, const char* what, int shrink_lists) {
  const char* seed_text = std::getenv("VEMO_SIM_SEED");
  // The suite's runs play one seed, so that its figures stand still;
  // VEMO_SIM_SEED=random draws one (and prints it).
  const std::string seed_given = seed_text != nullptr ? seed_text : "";
  const uint64_t seed = seed_given == "random" ? static_cast<uint64_t>(std::random_device{}())
                        : !seed_given.empty()  ? std::strtoull(seed_given.c_str(), nullptr, 10)
                                               : uint64_t{2027};
  const int steps = EnvNumber("VEMO_SIM_STEPS", 50);
  const int nodes = std::clamp(EnvNumber("VEMO_SIM_NODES", 6), 2, kMaxNodes);
  std::vector<Action> given;
  if (const char* ops = std::getenv("VEMO_SIM_OPS"); ops != nullptr && *ops != '\0') {
    ASSERT_TRUE(ParseList(ops, &given)) << "VEMO_SIM_OPS is no list of operations: " << ops;
  }
  std::printf("%s: seed %llu (VEMO_SIM_SEED), %d nodes, %s\n", what, static_cast<unsigned long long>(seed), nodes,
              given.empty() ? (std::to_string(steps) + " steps (VEMO_SIM_STEPS)").c_str() : "the operations of VEMO_SIM_OPS");
  std::fflush(stdout);
  const auto began = std::chrono::steady_clock::now();
  const Outcome run = Play(seed, steps, nodes, given, make, true);
  std::printf("%zu operations in %.0f s\n", run.played.size(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  if (run.problems.empty()) return;

  std::string told = "seed " + std::to_string(seed) + ": failed in step " + std::to_string(run.failed_step) + " (" +
                     std::to_string(run.failed_step + 1) + " steps played)\n";
  for (const std::string& p : run.problems) told += "  " + p + "\n";
  told += "operations: VEMO_SIM_OPS='" + ListText(run.played) + "'\n";
  const int budget = EnvNumber("VEMO_SIM_SHRINK", shrink_lists);
  // A shorter list must fail the same way: its problem, numbers aside.
  auto signature = [](const std::string& problem) {
    std::string out;
    for (char c : problem.substr(0, problem.find('\n')))
      if (c < '0' || c > '9') out += c;
    return out;
  };
  const std::string first = signature(run.problems.front());
  if (budget > 0) {
    int replays = 0;
    std::vector<Action> shortest = Shrink(run.played, budget, [&](const std::vector<Action>& list) {
      // A race may not come again at once: a list is played two or three
      // times before it counts as passing.
      for (int attempt = 0; attempt < (list.size() <= 30 ? 3 : 2); ++attempt) {
        ++replays;
        const Outcome again = Play(seed, 0, nodes, list, make, false);
        std::printf("  shrinking: %zu operations %s\n", list.size(), again.problems.empty() ? "pass" : "fail");
        std::fflush(stdout);
        for (const std::string& p : again.problems)
          if (signature(p) == first) return true;
      }
      return false;
    });
    told += "shrunk in " + std::to_string(replays) + " replays to " + std::to_string(shortest.size()) +
            " operations: VEMO_SIM_SEED=" + std::to_string(seed) + " VEMO_SIM_OPS='" + ListText(shortest) + "'\n";
  }
  ADD_FAILURE() << told;
}

TEST(BoardSimulation, OneMachineRandomOperationsLoseNothing) { PlayBoard(OneMachine, "one machine", 40); }

TEST(BoardSimulation, TwoMachinesRandomOperationsLoseNothing) {
  std::string why;
  if (!TwoMachines(2, &why)) GTEST_SKIP() << why;
  // Each list played there brings a volume up: fewer of them.
  PlayBoard(TwoMachines, "two machines", 10);
}

}  // namespace
}  // namespace play
