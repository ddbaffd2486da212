// The game directory: the set of games is whatever game records lie in the
// working directory. Numbering, the overview on the main screen, counting a
// caller's games, and choosing a game by number.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace games {

/// The four files of a game, in the order of GameFiles.
enum class GamePart { kRecord, kLogbook, kMessageBook, kTravelRecord };
inline constexpr int kGameParts = 4;

/// The game files in the working directory, from one look at it: for each
/// game number 1-80 the names on disk of its four files (empty where there
/// is none; names matched without regard to case, the exact spelling
/// preferred).
class GameFilesOnDisk {
 public:
  GameFilesOnDisk();
  const std::string& Name(int number, GamePart part) const {
    return names_[static_cast<std::size_t>(number)][static_cast<std::size_t>(part)];
  }
  bool Has(int number, GamePart part) const { return !Name(number, part).empty(); }
  /// The game record and its three companions are all there.
  bool Complete(int number) const;

 private:
  std::array<std::array<std::string, kGameParts>, kMaxGameNumber + 1> names_;
};

/// A game record of this number exists (name matched without regard to case).
bool GameExists(int number);

/// The lowest number 1-80 without a game record; 81 when all are in use.
int NewGameNumber();

/// What a listing found.
struct ListingResults {
  int games_listed = 0;
  int callers_games = 0;        // games with a slot of the caller
  int callers_games_as_mr_x = 0;
  int current_game = 0;         // the last game listed
};

/// Counts the games as the listing does, without drawing.
ListingResults CountGames(const std::string& caller_name);

/// Draws the overview of all games over the main screen: all games (rows
/// 6-9), games waiting for players (rows 10-14 by player count), the
/// caller's games (rows 15-17) and finished games (rows 17-18). Every game
/// record is listed, also one that lost a companion (a start writes its
/// record last, so a start that did not finish has none); a damaged record
/// is listed among all games in light red and nowhere else.
ListingResults DrawGameList(doorkit::Door& door, const std::string& caller_name);

/// Opens game `number` into a fresh in-memory game. When there is no such
/// game, tells the caller "Dieses Spiel gibt es nicht ! " and returns
/// nullopt; a damaged record is refused with "Spiel n ist beschädigt -
/// Informiere Sysop" and a line in the kit's log. Numbers outside 1-80
/// never name a game. A record whose name is a link or no plain file
/// throws doorkit::NotPlainFile.
std::optional<Game> OpenGame(doorkit::Door& door, int number);

/// Tells the caller at the message line that game `number` is damaged, and
/// logs it.
void RefuseDamagedGame(doorkit::Door& door, int number);

/// Asks for a game number at row 19 and opens that game (OpenGame).
std::optional<Game> AskAndOpenGame(doorkit::Door& door);

}  // namespace games
