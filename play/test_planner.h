// For tests and benchmarks that play whole games: each player's next move,
// chosen from the game on disk by a player who knows where everyone is,
// aiming at one of the three ends.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "games/gamerecord.h"
#include "screens/towns.h"

namespace play::testing {

enum class Aim {
  kEscape,     // nobody meets anybody; Mr. X escapes after 25 moves
  kCapture,    // the detectives hunt Mr. X down; he walks towards them
  kSurrender   // Mr. X walks up to the detectives and gives himself up
};

/// The bus moves from one town to another (the bus network reaches every town).
inline int BusDistance(int from, int to) {
  static const auto table = [] {
    std::array<std::array<int, screens::kTownCount + 1>, screens::kTownCount + 1> d{};
    for (int start = 1; start <= screens::kTownCount; ++start) {
      auto& row = d[static_cast<std::size_t>(start)];
      row.fill(1000);
      row[static_cast<std::size_t>(start)] = 0;
      std::deque<int> queue{start};
      while (!queue.empty()) {
        const int town = queue.front();
        queue.pop_front();
        const screens::DestinationBlock block = screens::Destinations(town);
        for (uint8_t next : block.Of(screens::TicketKind::kBus))
          if (next != 0 && row[next] == 1000) {
            row[next] = row[static_cast<std::size_t>(town)] + 1;
            queue.push_back(next);
          }
      }
    }
    return d;
  }();
  if (from < 1 || from > screens::kTownCount || to < 1 || to > screens::kTownCount) return 1000;
  return table[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
}

/// What the caller in a slot types for his next move.
struct Plan {
  int exchanges = 0;       // key B of the exchange (a plane ticket for four bus tickets) first
  char kind_key = '3';     // the travel menu's key
  int destination = 0;
  int questions = 0;       // surrender questions Mr. X will be asked
  bool surrender = false;  // he answers "J" to the first of them
  bool captures = false;   // a detective who arrives where Mr. X stands
};

inline Plan PlanMove(const games::Game& game, int slot, Aim aim) {
  Plan plan;
  const games::GameSlot& me = game.Slot(slot);
  const int mr_x = game.Slot(1).town;
  auto detective_in = [&](int town) {
    int count = 0;
    for (int k = 2; k <= games::kSlots; ++k) count += game.Slot(k).town == town;
    return count;
  };
  std::array<uint8_t, 4> tickets = me.tickets;
  if (slot != 1) {
    // Enough bus tickets for the moves left.
    while (tickets[2] < 25 - me.move && tickets[0] > 0) {
      --tickets[0];
      tickets[2] = static_cast<uint8_t>(tickets[2] + 4);
      ++plan.exchanges;
    }
  }
  // The best destination by `score` (lower is better) among the bus
  // destinations, then the train ones, that `allowed` lets through.
  auto choose = [&](auto allowed, auto score) {
    int best = 0, best_score = 0;
    char best_key = '3';
    for (auto [kind, key] : {std::pair{screens::TicketKind::kBus, '3'}, std::pair{screens::TicketKind::kTrain, '2'}}) {
      if (tickets[static_cast<std::size_t>(kind)] == 0) continue;
      const screens::DestinationBlock block = screens::Destinations(me.town);
      for (uint8_t town : block.Of(kind))
        if (town != 0 && allowed(town) && (best == 0 || score(town) < best_score)) {
          best = town;
          best_score = score(town);
          best_key = key;
        }
      if (best != 0) break;
    }
    plan.destination = best;
    plan.kind_key = best_key;
  };
  auto nearest_detective = [&](int town) {
    int d = 1000;
    for (int k = 2; k <= games::kSlots; ++k) d = std::min(d, BusDistance(town, game.Slot(k).town));
    return d;
  };
  if (slot == 1) {
    switch (aim) {
      case Aim::kEscape:
      case Aim::kCapture:
        // Away from the detectives, or towards them, never into their towns.
        choose([&](int town) { return detective_in(town) == 0; },
               [&](int town) { return aim == Aim::kEscape ? -nearest_detective(town) : nearest_detective(town); });
        break;
      case Aim::kSurrender:
        choose([](int) { return true; }, nearest_detective);
        plan.surrender = detective_in(plan.destination) > 0;
        break;
    }
    if (plan.destination == 0) choose([](int) { return true; }, [](int) { return 0; });
    plan.questions = detective_in(plan.destination);
    return plan;
  }
  const bool hunter = aim == Aim::kCapture;
  choose([&](int town) { return hunter || town != mr_x; },
         [&](int town) { return aim == Aim::kEscape ? 0 : BusDistance(town, mr_x); });
  plan.captures = plan.destination == mr_x;
  return plan;
}

/// The bursts of keys that carry out a plan from the game screen: each
/// ends where the door waits for the next one.
inline std::vector<std::string> Keys(const Plan& plan) {
  std::vector<std::string> keys;
  for (int i = 0; i < plan.exchanges; ++i)
    for (const char* key : {"r", "s", "b"}) keys.push_back(key);
  keys.push_back("r");
  keys.push_back(std::string(1, plan.kind_key));
  keys.push_back(std::to_string(plan.destination) + "\r");
  for (int q = 0; q < plan.questions; ++q) {
    if (plan.surrender && q == 0) {
      keys.push_back("J\r");
      keys.push_back(" ");  // "AUFGEBEN"
      keys.push_back(" ");  // "gameover"
      break;
    }
    keys.push_back("\b\r");  // an emptied answer: the next detective, or the move
  }
  if (plan.captures)
    for (int screen = 0; screen < 3; ++screen) keys.push_back(" ");  // "gefangen", "knast", "gameover"
  return keys;
}

}  // namespace play::testing
