// Starting and joining a game, as stored.
//
// Several nodes may start or join at the same moment, and a door may be
// killed at any instant. Both hold the directory's lock (doorkit/
// sharedfile.h) from the count of the caller's games to the last file
// written, so the limits are counted on files that cannot change meanwhile
// and no two starts pick the same number.
//
// A start writes the game's logbook, message book and travel record first
// and its record last: the record gets its name by one link, complete and
// locked, and the record alone makes a game (the listing shows no other). A
// start that fails on the way removes what it made, never a file of the
// same name it did not make; one that is killed leaves parts without a
// record, which the next start of that number overwrites and the start-up
// clean-up removes. Where the file system keeps locks to one machine, no
// game is started at all (doorkit/files/filesystem.h).
//
// A join takes the record's lock after the directory's, checks the record
// again under it and stores the new slot with its logbook lines in one step
// (games/journal.h). Nothing here waits for a key.
#include "games/start_join.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "doorkit/base/clock.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/filesystem.h"
#include "doorkit/files/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "games/journal.h"
#include "games/logbook.h"

namespace games {
namespace {

void (*g_before_record_hook)() = nullptr;

uint8_t DrawStartTown(doorkit::Random& random) { return static_cast<uint8_t>(random.Below(screens::kTownCount) + 1); }

GameSlot NewSlot(int number, const std::string& name, uint8_t town) {
  GameSlot slot;
  slot.slot = static_cast<uint8_t>(number);
  slot.name = name.substr(0, kNameLength);
  slot.town = town;
  slot.tickets = number == 1 ? std::array<uint8_t, 4>{4, 7, 12, 2} : std::array<uint8_t, 4>{4, 9, 12, 0};
  return slot;
}

std::string Bytes(const GameSlot& slot) {
  auto b = PackSlot(slot);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

/// Writes the three companions of a new game and then its record. Returns
/// an empty text on success, else what failed; then the files this start
/// made are removed again, and only those: each is held locked from its
/// creation and removed only while its name is still that file. A companion
/// left by an earlier start that did not finish is replaced (the
/// directory's lock shows that nobody is writing it), but not removed
/// again: it was there before.
std::string CreateGame(const GameFiles& files, const GameSlot& mr_x, const doorkit::DateTime& now) {
  std::vector<doorkit::LockedFile> made;  // new names only
  auto fail = [&](std::string why) {
    for (doorkit::LockedFile& file : made) file.Remove();
    return why;
  };
  const std::pair<const std::string*, std::string> companions[] = {
      {&files.log, GameStartedLines(files.number, mr_x.name, now)},
      {&files.msg, MessageBookStartedLines(files.number)},
      {&files.tim, std::string(kNewTravelRecord)},
  };
  try {
    for (const auto& [path, text] : companions) {
      // Made whole under a temporary name, or not at all.
      int err = 0;
      auto file = doorkit::LockedFile::CreateExclusive(*path, text, &err);
      if (file) {
        made.push_back(std::move(*file));
        continue;
      }
      if (err == EEXIST) {
        file = doorkit::LockedFile::Open(*path, doorkit::LockedFile::Create::kNo, &err);
        if (file) file->Rewrite(text);
      }
      if (!file) return fail(*path + ": " + std::strerror(err));
    }
    if (g_before_record_hook != nullptr) g_before_record_hook();
    int err = 0;
    auto record = doorkit::LockedFile::CreateExclusive(files.dat, Bytes(mr_x), &err);
    if (!record) return fail(files.dat + ": " + std::strerror(err));
  } catch (const doorkit::RuntimeError& error) {
    return fail(error.detail());
  }
  return {};
}

}  // namespace

void SetBeforeRecordHook(void (*hook)()) { g_before_record_hook = hook; }

int LimitValue(const Limits& limits, Limit limit) {
  switch (limit) {
    case Limit::kMaxGames: return limits.max_games;
    case Limit::kMaxInit: return limits.max_init;
    case Limit::kMaxGamesPlayer: return limits.max_games_player;
  }
  return 0;
}

std::optional<Limit> ReachedLimit(std::span<const Limit> checked, const std::string& caller_name,
                                  const Limits& limits, int* unreadable) {
  const ListingResults counts = CountGames(caller_name);
  if (unreadable != nullptr) *unreadable = counts.unreadable;
  for (Limit limit : checked) {
    const int count = limit == Limit::kMaxGames  ? counts.games_listed
                      : limit == Limit::kMaxInit ? counts.callers_games_as_mr_x
                                                 : counts.callers_games;
    if (count >= LimitValue(limits, limit)) return limit;
  }
  return std::nullopt;
}

namespace {

/// Why the directory's lock could not be taken, naming its file (one this
/// user may not open, as one of mode 000 is, keeps every start and join out).
std::string DirectoryLockFailure(int err) {
  return std::string("the directory cannot be locked: ") + doorkit::kDirectoryLockName + " cannot be opened (" +
         std::strerror(err) + ")";
}

}  // namespace

StartResult StoreStart(const std::string& caller_name, const Limits& limits, doorkit::Random& random,
                       doorkit::Clock& clock) {
  using Outcome = StartResult::Outcome;
  StartResult result;
  auto refused = [&](Outcome outcome, std::optional<Limit> limit = {}, std::string failure = {}) {
    result.outcome = outcome;
    if (limit) result.limit = *limit;
    result.failure = std::move(failure);
    return result;
  };
  // Where the other machines' doors cannot see this one's locks, two starts
  // could take one number and every step could lose another's.
  if (const doorkit::FileSystemInfo fs = doorkit::DescribeFileSystem(".");
      fs.locks == doorkit::LockSharing::kLocalOnly)
    return refused(Outcome::kLocksNotShared, {}, fs.Describe());
  if (auto reached = ReachedLimit(kStartLimits, caller_name, limits)) return refused(Outcome::kLimitReached, reached);

  int err = 0;
  std::optional<doorkit::DirectoryLock> directory = doorkit::DirectoryLock::Take(".", &err);
  if (!directory)
    return refused(Outcome::kNotCreated, {}, DirectoryLockFailure(err));
  // Counted again on files that stay as they are until the start is done;
  // a record that cannot be read now leaves the count unknown.
  int unreadable = 0;
  if (auto reached = ReachedLimit(kStartLimits, caller_name, limits, &unreadable))
    return refused(Outcome::kLimitReached, reached);
  if (unreadable > 0)
    return refused(Outcome::kUnreadable, {}, std::to_string(unreadable) + " game record(s) cannot be read just now");
  const int number = NewGameNumber();
  if (number > kMaxGameNumber) return refused(Outcome::kAllNumbersUsed);
  const GameSlot mr_x = NewSlot(1, caller_name, DrawStartTown(random));
  std::string failure = CreateGame(FilesOf(number), mr_x, clock.Now());
  if (!failure.empty()) return refused(Outcome::kNotCreated, {}, std::move(failure));
  result.outcome = Outcome::kStarted;
  result.number = number;
  return result;
}

JoinResult StoreJoin(int number, const std::string& caller_name, const Limits& limits, doorkit::Random& random,
                     doorkit::Clock& clock) {
  using Outcome = JoinResult::Outcome;
  JoinResult result;
  int err = 0;
  auto directory = doorkit::DirectoryLock::Take(".", &err);
  if (!directory) {
    result.outcome = Outcome::kNotLocked;
    result.failure = DirectoryLockFailure(err);
    return result;
  }
  int unreadable = 0;
  if (auto reached = ReachedLimit(kJoinLimits, caller_name, limits, &unreadable)) {
    result.outcome = Outcome::kLimitReached;
    result.limit = *reached;
    return result;
  }
  if (unreadable > 0) {
    result.outcome = Outcome::kUnreadable;
    result.failure = std::to_string(unreadable) + " game record(s) cannot be read just now";
    return result;
  }
  auto locked = LockedGame::Open(number, &err);
  if (!locked) {
    result.outcome = IsMissing(err) ? Outcome::kUnopenable : Outcome::kUnreadable;
    if (!IsMissing(err)) result.failure = FilesOf(number).dat + " cannot be read: " + std::strerror(err);
    return result;
  }
  const Game& game = locked->game();
  result.completed_step = locked->completed_step();
  if (game.damaged) {
    result.outcome = Outcome::kDamaged;
    return result;
  }
  if (game.player_count >= kSlots || game.SlotOf(caller_name) != 0) {
    result.outcome = game.player_count >= kSlots ? Outcome::kFull : Outcome::kAlreadyPlaying;
    return result;
  }
  // The new slot and its logbook lines in one step (a logbook that is
  // refused leaves the game as it was; one that is missing only misses
  // the lines).
  const int slot_number = game.player_count + 1;
  const GameSlot detective = NewSlot(slot_number, caller_name, DrawStartTown(random));
  GameStep step;
  step.record = locked->bytes() + Bytes(detective);
  step.logbook = PlayerJoinsLine(detective.name, clock.Now());
  if (slot_number == kSlots) step.logbook += PlayBeginsLines();
  try {
    StoreStep(*locked, step);
  } catch (const doorkit::RuntimeError& error) {
    result.outcome = Outcome::kNotStored;
    result.failure = error.detail();
    return result;
  }
  result.outcome = Outcome::kJoined;
  result.slot = slot_number;
  return result;
}

}  // namespace games
