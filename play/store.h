// Every change a caller makes to a game: a move, the end of a game, a
// ticket exchange, the gamble.
//
// Nine nodes may play one game at the same moment. Each change is one step
// under the game record's lock (games::LockedGame): the record is read
// again, the change is checked once more against what the caller may do
// now (his turn, his town, his tickets, the game not over), applied and
// saved, and the travel record's block and the logbook's lines are
// appended before the lock goes. What the caller chose at his keys is
// only a wish until then: a move that another node has made impossible
// meanwhile is refused with what turn control says now, and no move is lost
// or made twice. Nothing here waits for a key.
//
// A game's end is stored whole before any of its screens is shown: the
// final record (bonuses, every move number 26), the logbook's last lines,
// the six players' statistics and both best lists, so a caller who hangs
// up at a screen leaves a game that is over and scored once. A record that
// cannot be written stores nothing else: no travel record, logbook line,
// statistics or best list tells of a change the game does not hold.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "doorkit/base/clock.h"
#include "games/gamerecord.h"
#include "play/rules.h"
#include "players/best_lists.h"

namespace play {

/// A move as the caller chose it at his keys.
struct MoveChoice {
  int slot = 0;            // the mover
  std::string name;        // the caller
  int move = 0;            // his move number when he chose
  int from = 0;            // his town when he chose
  screens::TicketKind kind = screens::TicketKind::kBus;
  int destination = 0;
  /// Mr. X: the detectives in the destination he was asked about, in slot
  /// order; the move is refused if others stand there now.
  std::vector<int> asked;
  /// Mr. X gives himself up to this detective instead of moving (0: none).
  int surrender_to = 0;
};

/// How a stored change went.
enum class Outcome {
  kMoved,        // the move is saved, its travel-record block and logbook lines written
  kCaught,       // a detective's move that caught Mr. X: the game's end is stored
  kSurrendered,  // Mr. X gave himself up: the game's end is stored
  kEscaped,      // Mr. X escaped: the game's end is stored
  kExchanged,    // tickets exchanged and saved
  kLacking,      // the exchange needs tickets the caller lacks
  kFull,         // the exchange would take a count past 255
  kRefused,      // no longer allowed: `turn` says why
  kChanged,      // still his turn, but the game changed under his choice
  kNotSaved      // the game record could not be written: nothing stored
};

/// What a game's end did with the best lists (their failures are shown).
struct ListsResult {
  players::UpdateOutcome mr_x = players::UpdateOutcome::kDone;
  players::UpdateOutcome detectives = players::UpdateOutcome::kDone;
};

struct StepResult {
  Outcome outcome = Outcome::kNotSaved;
  Turn turn = Turn::kTravel;  // kRefused: what turn control says now
  std::string failure;        // kNotSaved: what failed, for the kit's log
  games::Game game;           // the game as it stands after the change
  ListsResult lists;          // a game's end
  /// A data file refused as a link or no plain file: kNotSaved, the step is
  /// in none of the files; a game's end, its results wait in their notes.
  std::string refused;
  /// A game's end: what kept its results from the player file (an I/O
  /// error, for the kit's log); they wait in their note.
  std::string account_failure;
};

/// Completes a move: a detective's (the ticket passes to Mr. X; arriving in
/// Mr. X's town catches him and ends the game), Mr. X's (the travel-record
/// block after the save), or Mr. X's surrender.
StepResult StoreMove(int game_number, const MoveChoice& choice, const doorkit::DateTime& now);

/// Mr. X's turn after his 25th move: he escapes.
StepResult StoreEscape(int game_number, const std::string& name, const doorkit::DateTime& now);

/// Exchanges tickets for the caller in `slot` during his turn.
StepResult StoreExchange(int game_number, int slot, const std::string& name, const Exchange& exchange);

/// The gamble, decided and paid under the lock before the caller sees a reel.
struct GambleResult {
  enum class Kind {
    kMrX,          // Mr. X may not play
    kNoBusTicket,  // no stake
    kOnce,         // the logbook's last line is this caller's gamble
    kNoLogbook,    // the logbook cannot be opened: no gamble, no stake
    kRefused,      // no longer his turn: `turn`
    kNotSaved,     // the game record could not be written: nothing stored
    kPlayed        // stake, prize and logbook line stored
  } kind = Kind::kNotSaved;
  Turn turn = Turn::kTravel;
  std::array<int, 5> digits{};  // reel 1 (ten-thousands) to reel 5 (units)
  int number = 0;
  Prize prize = Prize::kNothing;
  int mr_x_town = 0;
  std::string failure;
};
GambleResult StoreGamble(int game_number, int slot, const std::string& name, doorkit::Random& random);

/// The six slots' names and final scores, as the statistics and best lists take them.
std::array<players::SlotResult, games::kSlots> Results(const games::Game& game);

}  // namespace play
