// Starting a game and joining one, as stored: the limits, the new game's
// files, the new detective's slot. Nothing here waits for a key; the
// dialogues are in games/start_join_view.h.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace doorkit {
class Clock;
class Random;
}

namespace games {

/// The sysop's limits from the configuration.
struct Limits {
  int max_games = 0;         // MAXGAMES: games that exist at once
  int max_init = 0;          // MAXINIT: games the caller started (is Mr. X in)
  int max_games_player = 0;  // MAXGAMESPLAYER: games the caller has a slot in
};

/// One limit, and the count of the caller's games it bounds.
enum class Limit {
  kMaxGames,        // games listed
  kMaxInit,         // games with the caller as Mr. X
  kMaxGamesPlayer,  // games with a slot of the caller
};
int LimitValue(const Limits& limits, Limit limit);

/// The limits a start is held to, in the order they are checked; a join's.
inline constexpr Limit kStartLimits[] = {Limit::kMaxGames, Limit::kMaxInit, Limit::kMaxGamesPlayer};
inline constexpr Limit kJoinLimits[] = {Limit::kMaxGamesPlayer};

/// The first of `checked` that the caller's games, counted now, have reached.
/// `*unreadable` gets the number of records that are there but could not be
/// read just now (the counts may be short by those).
std::optional<Limit> ReachedLimit(std::span<const Limit> checked, const std::string& caller_name,
                                  const Limits& limits, int* unreadable = nullptr);

struct StartResult {
  enum class Outcome {
    kStarted,         // `number` is the caller's new game, he is Mr. X
    kLimitReached,    // `limit`; nothing made
    kAllNumbersUsed,  // all 80 game numbers are in use
    kNotCreated,      // `failure` says why; nothing of the game is left
    kLocksNotShared,  // the directory's file system keeps locks to this machine (`failure` names it)
    kUnreadable,      // a game record cannot be read just now, so the caller's games cannot be counted (`failure`)
  };
  Outcome outcome = Outcome::kNotCreated;
  Limit limit = Limit::kMaxGames;
  int number = 0;
  std::string failure;
};

/// Starts a new game with the caller as Mr. X at a start town drawn from
/// `random`: the lowest free number gets its four files, under the
/// directory's lock from the count of the caller's games to the last file.
StartResult StoreStart(const std::string& caller_name, const Limits& limits, doorkit::Random& random,
                       doorkit::Clock& clock);

/// Test seam: called by a start once the new game's companions are made,
/// just before its record (the directory's lock held); nullptr for none.
void SetBeforeRecordHook(void (*hook)());

struct JoinResult {
  enum class Outcome {
    kJoined,           // the caller has slot `slot`
    kLimitReached,     // `limit`
    kNotLocked,        // the directory could not be locked (`failure`)
    kUnopenable,       // the game record could not be opened
    kDamaged,          // the record is no whole game record
    kFull,             // six players: the game runs
    kAlreadyPlaying,   // the caller has a slot in it
    kNotStored,        // the new slot could not be written (`failure`)
    kUnreadable,       // a game record cannot be read just now (`failure`): nothing written
  };
  Outcome outcome = Outcome::kUnopenable;
  Limit limit = Limit::kMaxGamesPlayer;
  int slot = 0;
  /// What opening the game did about a step a killed door had left half
  /// done, for the log; empty when there was none.
  std::string completed_step;
  std::string failure;
};

/// The caller joins game `number` as the next detective, at a start town
/// drawn from `random`: under the directory's lock and the record's, the
/// limits and the game checked again, the slot and its logbook lines
/// stored in one step. A record that is a link or no plain file throws
/// doorkit::NotPlainFile.
JoinResult StoreJoin(int number, const std::string& caller_name, const Limits& limits, doorkit::Random& random,
                     doorkit::Clock& clock);

}  // namespace games
