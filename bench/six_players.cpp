/*
 * Builds a game in memory from the shared name and town tables, then writes it and its companion
 * files through WriteFileBytes. The game that SixPlayerGame makes carries its own file names, and
 * WriteBegunGame writes to those.
 */
#include "bench/six_players.h"

#include <string>
#include <vector>

#include "games/logbook.h"
#include "players/best_lists.h"
#include "players/player_file.h"

namespace bench {

games::Game SixPlayerGame(int number, int player_count) {
  games::Game game;
  game.files = games::FilesOf(number);
  game.player_count = player_count;
  // Slots count from 1 and the tables from 0, so player_count must not exceed 6.
  for (int k = 1; k <= player_count; ++k) {
    games::GameSlot& s = game.Slot(k);
    s.slot = static_cast<uint8_t>(k);
    s.name = kNames[k - 1];
    s.town = static_cast<uint8_t>(kTowns[k - 1]);
    s.tickets = k == 1 ? std::array<uint8_t, 4>{4, 7, 12, 2} : std::array<uint8_t, 4>{4, 9, 12, 0};
  }
  return game;
}

void WriteBegunGame(const games::Game& game) {
  WriteFileBytes(game.files.dat, games::JoinedSlotBytes(game));
  WriteFileBytes(game.files.log, games::GameStartedLines(game.files.number, kNames[0], {}) + games::PlayBeginsLines());
  WriteFileBytes(game.files.msg, games::MessageBookStartedLines(game.files.number));
  WriteFileBytes(game.files.tim, std::string(games::kNewTravelRecord));
}

void WritePlayerFile(int others) {
  std::vector<players::PlayerRecord> records;
  for (int i = 0; i < static_cast<int>(kNames.size()) + others; ++i) {
    players::PlayerRecord r;
    r.number = static_cast<int16_t>(i + 1);
    // The number is i + 1 but the filler name uses i: with others = 1 the last record has number 7
    // and the name Spieler 6.
    r.SetName(i < static_cast<int>(kNames.size()) ? std::string(kNames[i]) : "Spieler " + std::to_string(i));
    records.push_back(r);
  }
  WriteFileBytes(players::kPlayerFileName, players::SerializePlayerFile(records));
}

void WriteEmptyBestLists() {
  WriteFileBytes(players::kMysListName, "");
  WriteFileBytes(players::kDetListName, "");
}

}  // namespace bench
