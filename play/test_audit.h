// For end-to-end runs: a game's four files read against each other, and
// the player file and best lists against the games that were played.
//
// The logbook is read line by line as the door writes it: the start and
// the joins name the slots in order; every move of Mr. X is one "ZUG NR."
// group and one block of the travel record with the same ticket; every
// detective's move one line with its ticket and destination, at most one
// per move of Mr. X, each reachable from the town before; a missed move
// time is a line in the message book. The record must then hold what
// these add up to: move numbers, towns and the scores of the formula, or,
// once the game is over, the final scores with the bonuses of the one end
// the logbook tells of.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/testing/file_bytes.h"
#include "games/gamerecord.h"
#include "play/rules.h"

namespace play::testing {

using doorkit::testing::FileBytes;

/// The bytes of a game's four files.
struct GameTexts {
  int number = 0;
  std::string dat, log, msg, tim;
};

/// The four files of game `number` in `dir`.
GameTexts ReadGame(const std::string& dir, int number);

struct Result {
  std::string name;
  int score = 0;
  bool mr_x = false;
};

/// What a game's files say, and what in them does not agree.
struct GameAudit {
  games::Game game;
  int mr_x_moves = 0;
  std::array<int, games::kSlots + 1> moves{};   // detectives' move lines, by slot
  std::array<int, games::kSlots + 1> missed{};  // missed move times, by slot
  int gambles = 0;
  int messages = 0;
  bool over = false;
  Ending ending = Ending::kEscape;
  int concerned = 0;
  std::vector<Result> results;  // a finished game: the six final scores
  std::vector<std::string> problems;
};

/// Reads a game's files against each other.
GameAudit Audit(const GameTexts& files);

/// What PLAYERS.DAT must hold after `results`: every player once, his
/// statistics per role the sum of his games.
std::vector<std::string> AuditPlayerFile(std::string_view bytes, const std::vector<std::string>& names,
                                                const std::vector<Result>& results);

/// A best list after `results` were entered into a list of ten empty
/// entries: the ten highest, highest first (an empty entry counts 0 and a
/// result must beat it); an entry shares its score with a result of that
/// name; above the tenth score every result is there.
std::vector<std::string> AuditBestList(std::string_view bytes, const std::string& file,
                                              const std::vector<Result>& results);

}  // namespace play::testing
