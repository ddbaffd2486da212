// The six players the door's benchmarks play with: their names, start towns
// and start tickets, the games they make and the player file that holds
// them. Each benchmark's installation sets the rest (moves, other files).
#pragma once

#include <array>

#include "doorkit/testing/file_bytes.h"
#include "games/gamerecord.h"

namespace bench {

/// Slot k of a game is kNames[k - 1] in kTowns[k - 1]; player k of the
/// player file is kNames[k - 1] too.
inline constexpr std::array<const char*, 6> kNames = {"Otto Wal", "Eva Hai", "Uwe Ast",
                                                      "Ina Bach", "Kai Dorn", "Lea Eck"};
inline constexpr std::array<int, 6> kTowns = {15, 14, 24, 64, 177, 128};

/// Game `number` with the first `player_count` of the six in their towns
/// with the tickets of a new game, every slot at move 0 and unscored.
games::Game SixPlayerGame(int number, int player_count);

/// Writes the four files of `game` as the door has them once it has begun:
/// the record of the slots that joined (scores as they are), the logbook's
/// start and begin lines (started by kNames[0]), a new message book and
/// travel record.
void WriteBegunGame(const games::Game& game);

/// Writes PLAYERS.DAT with the six and `others` more ("Spieler 6", ...).
void WritePlayerFile(int others);

/// Writes both best lists empty.
void WriteEmptyBestLists();

using doorkit::testing::WriteFileBytes;

}  // namespace bench
