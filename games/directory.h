// The game directory: the set of games is whatever game records lie in the
// working directory. Numbering, the games a listing shows, and counting a
// caller's games. Nothing here waits for a key; the overview on the main
// screen and choosing a game by number are games/directory_view.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "games/gamerecord.h"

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

/// One game a listing shows: a game record with its three companions (a
/// start that did not finish is no game).
struct ListedGame {
  int number;
  std::optional<Game> game;  // nullopt: the record could not be read
  bool damaged = false;      // no whole game record, or no plain file
  int read_error = 0;        // why it could not be read (errno), when it is not damaged
};

/// The games of the working directory in number order, from one look at it.
/// Inside a DirectoryListingScope the records are read side by side first
/// (doorkit::PrefetchSharedFiles).
std::vector<ListedGame> ListGames();

/// Inside a DirectoryListingScope: reads every game record, and the travel
/// record of each running game with a detective behind Mr. X (what the
/// start's tidying, its time-out sweep and the first game list read), side
/// by side, for the reads of that pass.
void PrefetchGameFiles();

/// What a listing found.
struct ListingResults {
  int games_listed = 0;
  int callers_games = 0;        // games with a slot of the caller
  int callers_games_as_mr_x = 0;
  int current_game = 0;         // the last game listed
  int unreadable = 0;           // records there but not readable just now: the counts may be short
};

/// Counts one listed game into `results`: every game is listed, a damaged
/// one or one that could not be read counts for nobody (one that could not
/// be read counts as unreadable).
void CountListed(const ListedGame& listed, const std::string& caller_name, ListingResults& results);

/// Counts the games as the listing does, without drawing.
ListingResults CountGames(const std::string& caller_name);

}  // namespace games
