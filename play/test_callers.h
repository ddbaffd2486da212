// For end-to-end runs of many doors on one working directory: one scripted
// caller per node that starts the built door, finds his way between the
// main menu and the game screens, and plays the moves the planner chooses
// (play/test_planner.h).
//
// What a caller does is a script of bursts of keys, each with the text the
// screen must show after it; where it does not (another node changed the
// game meanwhile, the sweep took the move), the rest of the script is
// dropped and the caller settles back on a screen he knows. The scripts of
// many nodes are typed in step: burst i on every node, then each is waited
// for, so the doors do their work at the same moment.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/caller.h"
#include "games/gamerecord.h"
#include "play/test_planner.h"

namespace play::testing {

using doorkit::testing::Caller;

struct Person {
  std::string first, last;
  std::string Name() const { return first + " " + last; }
};

/// What a caller's screen shows.
enum class Showing { kMainMenu, kGameScreen, kOther, kEnded };

inline bool ScreenHas(Caller& c, std::string_view text) {
  for (int row = 1; row <= doorkit::Screen::kRows; ++row)
    if (c.screen().RowText(row).find(text) != std::string::npos) return true;
  return false;
}

/// The screen as UTF-8 lines, for messages.
inline std::string ScreenText(Caller& c) {
  std::string out;
  for (int row = 1; row <= doorkit::Screen::kRows; ++row) out += doorkit::Cp437ToUtf8(c.screen().RowText(row)) + "\n";
  return out;
}

inline constexpr std::string_view kMainMarker = "bersicht aller Spiele";
inline constexpr std::string_view kGameMarker = "Meldungen des Spiels";
inline constexpr std::string_view kTravelMarker = "Was darf es sein?";
inline constexpr std::string_view kExchangeMarker = "Unsere Tauschangebote";
inline constexpr std::string_view kGambleMarker = "V E M O - J A C K P O T";

inline Showing WhatShows(Caller& c) {
  if (ScreenHas(c, kMainMarker)) return Showing::kMainMenu;
  if (ScreenHas(c, kGameMarker) && ScreenHas(c, "Deine Tickets")) return Showing::kGameScreen;
  return Showing::kOther;
}

/// What the door stores on a burst's last key.
enum class Stores { kNothing, kMove, kExchange, kGamble, kEnd };

struct Burst {
  std::string keys;
  std::string expect{};  // CP437 text the screen shows afterwards; empty: anything
  int opens = -1;        // the game whose screen it shows then (0: the main menu); -1: no change
  bool call = false;     // instead of keys: the node's door starts
  bool patient = false;  // a door's start: a script cut short here is a failure
  bool avatar = false;   // from now on the screen is read as AVATAR
  Stores stores = Stores::kNothing;
};
using Script = std::vector<Burst>;

/// One node: its configuration and drop file, and the door while it runs.
class Node {
 public:
  /// The door `program` run in `dir`; `mode` is the graphics choice "1" to
  /// "4"; the caller's DORINFO file is written to `dropfile` (in `dir`)
  /// before each call.
  Node(std::string dir, std::string program, int number, Person who, std::string mode, std::string dropfile = "")
      : dir_(std::move(dir)),
        program_(std::move(program)),
        number_(number),
        who_(std::move(who)),
        mode_(std::move(mode)),
        dropfile_(dropfile.empty() ? "DORINFO" + std::to_string(number) + ".DEF" : std::move(dropfile)) {}
  Node(const doorkit::testing::DoorInstallation& install, int number, Person who, std::string mode)
      : Node(install.dir(), install.program_path(), number, std::move(who), std::move(mode)) {}

  int number() const { return number_; }
  const Person& who() const { return who_; }
  bool online() const { return caller_ != nullptr; }
  Caller& caller() { return *caller_; }
  /// The game whose screen the caller was last sent to; 0: the main menu.
  int open_game = 0;
  /// Calls of this node so far.
  int calls = 0;
  /// Seeds the door's own draws (start towns, reels): each call gets a seed
  /// made from this, the node and the call's number, so a run given the
  /// same seed draws the same. None: drawn as in production.
  std::optional<uint64_t> seed;
  /// The door's calendar this many days on, for the next calls.
  int days_ahead = 0;

  /// Starts the door for this node's caller; Answer() takes it to the menu.
  void Start() {
    std::ofstream(dir_ + "/" + dropfile_, std::ios::binary)
        << doorkit::testing::DoorInstallation::Dorinfo("Testbox", who_.first, who_.last, 1);
    std::optional<uint64_t> call_seed;
    if (seed) call_seed = *seed * 1000003u + static_cast<uint64_t>(number_) * 1009u + static_cast<uint64_t>(calls);
    caller_ = Caller::Start({.program = program_,
                             .args = {"-N", std::to_string(number_), "-D", dropfile_, "--no-pause"},
                             .cwd = dir_,
                             .random_seed = call_seed,
                             .days_ahead = days_ahead});
    open_game = 0;
    ++calls;
  }

  /// The call up to the main menu: the door starts, the graphics question,
  /// the title.
  Script CallScript() const {
    return {{"", "Welche Grafikdarstellung", -1, true, true},
            {mode_, "Version 1.2", -1, false, true, mode_ == "3" || mode_ == "4"},
            {"x", std::string(kMainMarker), 0, false, true}};
  }

  /// Takes keys until the caller is on the main menu or a game screen and
  /// the door waits for their keys (a blank ends any screen that waits for
  /// a key and means nothing on those two).
  Showing Settle();

  /// The bursts that take the caller from where he settled to game `number`'s screen.
  Script ToGame(int number) const {
    Script s;
    if (open_game == number) return s;
    if (open_game != 0) s.push_back({"q", std::string(kMainMarker), 0});
    s.push_back({"w"});
    s.push_back({std::to_string(number) + "\r", std::string(kGameMarker), number});
    return s;
  }
  Script ToMainMenu() const {
    if (open_game == 0) return {};
    return {{"q", std::string(kMainMarker), 0}};
  }
  /// Leaves the door: to the main menu, Q; the door's exit code (-1: none).
  int Quit() {
    Settle();
    if (WhatShows(*caller_) == Showing::kGameScreen) caller_->Type("q");
    caller_->Type("q");
    caller_->WaitFor("...bis zum naechsten Mal !", 0, 0, 30000);
    const int code = caller_->WaitExit(30000);
    caller_.reset();
    return code;
  }
  /// SIGKILL, as a host or a power cut ends a door.
  void Kill() {
    if (!caller_) return;
    ::kill(caller_->pid(), SIGKILL);
    caller_->WaitExit(30000);
    caller_.reset();
  }
  void Forget() { caller_.reset(); }

  /// The door has not ended (as of the last wait).
  bool DoorRuns() { return caller_ && !caller_->ended(); }

 private:
  std::string dir_, program_;
  int number_;
  Person who_;
  std::string mode_, dropfile_;
  std::unique_ptr<Caller> caller_;
};

/// The callers of the runs of many nodes: node k + 1 calls as kPeople[k]
/// and answers the graphics question with kModes[k].
inline constexpr int kMaxNodes = 9;
inline const Person kPeople[kMaxNodes] = {{"Otto", "Wal"}, {"Eva", "Hai"},  {"Uwe", "Ast"},
                                          {"Ina", "Bach"}, {"Kai", "Dorn"}, {"Lea", "Eck"},
                                          {"Max", "Fink"}, {"Ute", "Gans"}, {"Jan", "Horn"}};
inline const char* const kModes[kMaxNodes] = {"1", "2", "3", "4", "1", "3", "2", "4", "1"};

/// Runs a sysop utility of the installation in `dir` with nothing on its
/// terminal, as cron does (its output in utilities.out there).
inline std::unique_ptr<Caller> StartUtility(const std::string& dir, const std::string& program) {
  return Caller::Start({.program = program,
                        .cwd = dir,
                        .mode = Caller::Mode::kNoLine,
                        .output_file = "utilities.out",
                        .error_file = "utilities.out"});
}

/// Until each node's door waits for a key (or has ended).
inline void WaitReady(const std::vector<Node*>& nodes) {
  std::vector<Caller*> callers;
  for (Node* n : nodes)
    if (n->online()) callers.push_back(&n->caller());
  Caller::WaitReadyAll(callers);
}

/// Settle() for several nodes at once; returns what each shows.
inline std::vector<Showing> SettleAll(const std::vector<Node*>& nodes) {
  std::vector<Showing> showing(nodes.size(), Showing::kOther);
  std::vector<bool> done(nodes.size(), false);
  std::vector<std::size_t> probed(nodes.size(), std::string::npos);  // output size before the probing blank
  for (std::size_t k = 0; k < nodes.size(); ++k) done[k] = !nodes[k]->online();
  for (int round = 0; round < 24; ++round) {
    std::vector<Node*> busy;
    for (std::size_t k = 0; k < nodes.size(); ++k)
      if (!done[k]) busy.push_back(nodes[k]);
    if (busy.empty()) break;
    WaitReady(busy);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      if (done[k]) continue;
      Node& n = *nodes[k];
      if (!n.DoorRuns()) {
        showing[k] = Showing::kEnded;
        done[k] = true;
        continue;
      }
      Caller& c = n.caller();
      const Showing s = WhatShows(c);
      if (s != Showing::kOther) {
        // A message on the menu or the game screen may wait for a key: a
        // blank that draws nothing shows the door is at the screen's own keys.
        if (probed[k] == c.output().size()) {
          if (s == Showing::kMainMenu) n.open_game = 0;
          showing[k] = s;
          done[k] = true;
          continue;
        }
        probed[k] = c.output().size();
        c.Type(" ");
        continue;
      }
      probed[k] = std::string::npos;
      // The travel agency, the exchange and the gamble's first question are
      // left with Q; every other screen takes any key.
      const bool menu = ScreenHas(c, kTravelMarker) || ScreenHas(c, kExchangeMarker) ||
                        (ScreenHas(c, kGambleMarker) && !ScreenHas(c, "top"));
      c.Type(menu ? "q" : " ");
    }
  }
  return showing;
}

inline Showing Node::Settle() { return SettleAll({this})[0]; }

/// Types the scripts in step. Returns, per script, -1 when every burst
/// showed what it expected, else the burst that did not.
inline std::vector<int> InStep(const std::vector<std::pair<Node*, Script>>& scripts) {
  std::vector<int> failed(scripts.size(), -1);
  std::size_t longest = 0;
  for (const auto& [node, script] : scripts) longest = std::max(longest, script.size());
  for (std::size_t i = 0; i < longest; ++i) {
    std::vector<Node*> typed;
    std::vector<std::pair<Caller*, std::string>> keys;
    for (std::size_t k = 0; k < scripts.size(); ++k)
      if (failed[k] < 0 && i < scripts[k].second.size()) {
        Node& n = *scripts[k].first;
        const Burst& burst = scripts[k].second[i];
        if (burst.call) n.Start();
        else keys.push_back({&n.caller(), burst.keys});
        typed.push_back(&n);
      }
    Caller::TypeInStep(keys);
    for (std::size_t k = 0; k < scripts.size(); ++k)
      if (failed[k] < 0 && i < scripts[k].second.size() && scripts[k].second[i].avatar)
        scripts[k].first->caller().screen().SetAvatar(true);
    WaitReady(typed);
    for (std::size_t k = 0; k < scripts.size(); ++k) {
      if (failed[k] >= 0 || i >= scripts[k].second.size()) continue;
      const Burst& burst = scripts[k].second[i];
      Caller& c = scripts[k].first->caller();
      // Each door now waits for its next key (or has ended): what it shows
      // is what it will show.
      const bool shown = burst.expect.empty() || ScreenHas(c, burst.expect);
      if (!shown) failed[k] = static_cast<int>(i);
      else if (burst.opens >= 0) scripts[k].first->open_game = burst.opens;
    }
  }
  return failed;
}

/// The bursts of a planned move from the game screen (play::testing::Keys),
/// each checked where the door must show the travel agency, the exchange
/// or the destination prompt. The key on which the door stores the move
/// (the destination's Enter, or the Enter of Mr. X's last answer) is a
/// burst of its own, as is each exchange's key.
inline Script MoveScript(const Plan& plan) {
  Script s;
  std::string before;
  const std::vector<std::string> keys = Keys(plan);
  // The burst the move is stored on.
  std::size_t move = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool destination = keys[i] == std::to_string(plan.destination) + "\r";
    const bool answer = keys[i] == "J\r" || keys[i] == "\b\r";
    if ((destination && move == 0) || answer) move = i;
    if (keys[i] == "J\r") break;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    Burst b{keys[i]};
    if (keys[i] == "r") b.expect = kTravelMarker;
    else if (before == "r" && keys[i] == "s") b.expect = kExchangeMarker;
    else if (before == "r" && keys[i].size() == 1 && keys[i][0] >= '1' && keys[i][0] <= '4') b.expect = "In welche Stadt";
    if (before == "s" && keys[i] == "b") b.stores = Stores::kExchange;
    if (i == move) {
      s.push_back({keys[i].substr(0, keys[i].size() - 1)});
      b.keys = "\r";
      b.stores = plan.captures || plan.surrender ? Stores::kEnd : Stores::kMove;
    }
    s.push_back(b);
    before = keys[i];
  }
  return s;
}

/// An exchange from the game screen (key 'a' to 'e' of the exchange).
inline Script ExchangeScript(char key) {
  Script s = {{"r", std::string(kTravelMarker)}, {"s", std::string(kExchangeMarker)}, {std::string(1, key)}};
  s.back().stores = Stores::kExchange;
  return s;
}

/// The gamble from the game screen: the stake, five stops, the prize.
inline Script GambleScript() {
  Script s = {{"r", std::string(kTravelMarker)}, {"g", std::string(kGambleMarker)}, {"b", "top"}};
  s.back().stores = Stores::kGamble;
  for (int reel = 0; reel < 5; ++reel) s.push_back({" "});
  return s;
}

/// The number of the game the screen says was started ("Spiel : n ist
/// initialisiert"); 0 for none.
inline int StartedGame(Caller& c) {
  for (int row = 1; row <= doorkit::Screen::kRows; ++row) {
    const std::string text = c.screen().RowText(row);
    const std::size_t at = text.find("Spiel : ");
    if (at != std::string::npos && text.find(" ist initialisiert") != std::string::npos)
      return std::atoi(text.c_str() + at + 8);
  }
  return 0;
}

/// Whether the caller in `slot` may gamble now: a detective at his turn
/// with a bus ticket and as many tickets as moves are left, whose gamble is
/// not the logbook's last line.
inline bool MayGamble(const games::Game& game, int slot, std::string_view last_log_line) {
  if (slot < 2) return false;
  const games::GameSlot& s = game.Slot(slot);
  int held = 0;
  for (uint8_t t : s.tickets) held += t;
  return s.tickets[2] > 1 && held >= 25 - s.move + 1 &&
         last_log_line != s.name + " versuchte sein Glueck im Gewinnspiel.";
}

}  // namespace play::testing
