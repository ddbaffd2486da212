// Game records for the editor's tests: players as the door has them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "games/gamerecord.h"

namespace edit::testing {

using games::GameSlot;

// A player as the door has him: his own slot number, the formula's score.
inline GameSlot Player(int k, const std::string& name, int town, std::array<uint8_t, 4> tickets = {4, 9, 12, 0}) {
  GameSlot s;
  s.slot = static_cast<uint8_t>(k);
  s.name = name;
  s.town = static_cast<uint8_t>(town);
  s.tickets = tickets;
  s.score = games::SlotScore(k, s);
  return s;
}

inline std::string Bytes(const std::vector<GameSlot>& slots) {
  std::string out;
  for (const GameSlot& s : slots) {
    auto b = games::PackSlot(s);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

inline GameSlot SlotOf(const std::string& record, int k) {
  EXPECT_GE(record.size(), static_cast<size_t>(k) * games::kSlotSize);
  return games::UnpackSlot(reinterpret_cast<const uint8_t*>(record.data()) + (k - 1) * games::kSlotSize);
}

inline const std::vector<GameSlot> kThreePlayers = {Player(1, "Otto Wal", 11),
                                                    Player(2, "Eva Hai", 14, {150, 9, 12, 0}), Player(3, "Uwe Ast", 17)};

}  // namespace edit::testing
