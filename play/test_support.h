// Test support for game play: a running game of six in a fresh working
// directory, with its companions, a player file and both best lists.
#pragma once

#include <array>
#include <string>

#include "doorkit/base/clock.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "games/test_support.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "players/player_record.h"

namespace play::testing {

inline const std::array<std::string, 6> kNames = {"Otto Wal", "Eva Hai", "Uwe Ast", "Ina Bach", "Kai Dorn", "Lea Eck"};
inline constexpr doorkit::DateTime kNow{2026, 3, 14, 6, 18, 7, 0, 0};

inline games::GameSlot Slot(int number, int move, int town, std::array<uint8_t, 4> tickets) {
  games::GameSlot slot;
  slot.slot = static_cast<uint8_t>(number);
  slot.name = kNames[static_cast<std::size_t>(number - 1)];
  slot.move = static_cast<int8_t>(move);
  slot.town = static_cast<uint8_t>(town);
  slot.tickets = tickets;
  slot.score = games::SlotScore(number, slot);
  return slot;
}

/// Game 1 after Mr. X's first move: Mr. X in 15 Buxtehude, having come by
/// bus from 16; the detectives in 14 Bremen, 24 Hannover, 64 Frankfurt,
/// 177 München and 128 Berlin, none of them moved yet.
class SixPlayers : public games::testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    Reset();
  }

  /// Lays the game, the player file and the best lists down afresh.
  void Reset() {
    game_ = games::Game{};
    game_.files = games::FilesOf(1);
    game_.player_count = 6;
    game_.Slot(1) = Slot(1, 1, 15, {4, 7, 11, 2});
    const int towns[] = {14, 24, 64, 177, 128};
    for (int k = 2; k <= 6; ++k) game_.Slot(k) = Slot(k, 0, towns[k - 2], {4, 9, 12, 0});
    WriteGame();
    WriteFile(game_.files.log, "Fahrtenbuch\r\n");
    WriteFile(game_.files.msg, "Messagebuch\r\n");
    WriteFile(game_.files.tim, std::string(games::kNewTravelRecord) +
                                   games::TravelBlockText(1, screens::TicketKind::kBus, 15, kNow));
    std::vector<players::PlayerRecord> records;
    for (int k = 0; k < 6; ++k) {
      players::PlayerRecord r;
      r.number = static_cast<int16_t>(k + 1);
      r.SetName(kNames[static_cast<std::size_t>(k)]);
      records.push_back(r);
    }
    WriteFile(players::kPlayerFileName, players::SerializePlayerFile(records));
    std::vector<players::BestListEntry> old(10, {"Alt", "-5000"});
    WriteFile(players::kMysListName, players::SerializeBestList(old));
    WriteFile(players::kDetListName, players::SerializeBestList(old));
  }

  /// Writes game_ as the game record, scores as they stand.
  void WriteGame() { WriteFile(game_.files.dat, games::SlotBytes(game_)); }
  games::Game OnDisk() const {
    games::Game game;
    games::Load(game, 1);
    return game;
  }
  /// Everything of the game and the players on disk, to see that nothing changed.
  static std::string AllFiles() {
    std::string all;
    for (const char* name : {"GAME0001.DAT", "GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM", "PLAYERS.DAT",
                             "VEMOFANG.MYS", "VEMOFANG.DET"})
      all += std::string(name) + ":" + ReadFile(name) + "\n";
    return all;
  }
  static players::PlayerRecord PlayerNamed(const std::string& name) {
    for (const players::PlayerRecord& r : players::ParsePlayerFile(ReadFile(players::kPlayerFileName)))
      if (r.Name() == name) return r;
    return {};
  }

  games::Game game_;
};

}  // namespace play::testing
