// The door's start-up clean-up of the game files.
//
// A start writes a game's companions first and its record last, so a start
// that was killed leaves companions without a record: no game, and removed
// here. A record whose logbook, message book or travel record is gone (a
// sysop who deleted files, a disk that lost them) is still the game: it is
// played on, its readers tell the caller the book is missing, and the log
// names what is missing at every start. Nothing is made anew: a logbook
// begun today in a game at move 4 would tell the players a false story.
// Links and other things that are no plain file are left for the sysop to
// see to.
#include "games/cleanup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "games/journal.h"

namespace games {
namespace {

bool IsPlainFile(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr GamePart kCompanions[] = {GamePart::kLogbook, GamePart::kMessageBook, GamePart::kTravelRecord};

const std::string& PathOf(const GameFiles& files, GamePart part) {
  switch (part) {
    case GamePart::kRecord: return files.dat;
    case GamePart::kLogbook: return files.log;
    case GamePart::kMessageBook: return files.msg;
    default: return files.tim;
  }
}

/// Names in the log what is wrong with a game record: no whole record, or
/// companions that are missing.
void CheckRecord(doorkit::Door& door, const GameFilesOnDisk& disk, int number) {
  const GameFiles files = FilesOf(number);
  std::optional<std::string> bytes;
  try {
    bytes = doorkit::ReadSharedFile(disk.Name(number, GamePart::kRecord));
  } catch (const doorkit::NotPlainFile& refused) {
    door.Log(std::string(refused.what()) + ": the game is left alone");
    return;
  }
  if (!bytes) return;
  Game game;
  ParseGameRecord(*bytes, game);
  if (game.damaged) {
    door.Log(files.dat + " is damaged (" + std::to_string(bytes->size()) +
             " bytes): listed as damaged");
    return;
  }
  for (GamePart part : kCompanions) {
    if (disk.Has(number, part)) continue;
    door.Log(PathOf(files, part) + " is missing: game " + std::to_string(number) +
             " is played on without it");
  }
}

/// Whether the directory holds a step's journal or a companion without its
/// game record.
bool AnythingToTidy() {
  for (const std::string& name : doorkit::DirectoryEntries("."))
    for (int n = 1; n <= kMaxGameNumber; ++n)
      if (name == JournalName(FilesOf(n))) return true;
  const GameFilesOnDisk disk;
  for (int n = 1; n <= kMaxGameNumber; ++n)
    if (!disk.Has(n, GamePart::kRecord))
      for (GamePart part : kCompanions)
        if (disk.Has(n, part)) return true;
  return false;
}

}  // namespace

void CleanUpAfterKills(doorkit::Door& door, int min_temp_age_seconds) {
  // Nothing a killed door left in the start's look at the directory (no
  // journal, no file of a start without its record): nothing to change, so
  // no lock to take (several round trips on a network file system); the
  // records are only checked, and temporary files judged by their own
  // locks. Anything else is looked at under the lock, afresh.
  if (!AnythingToTidy()) {
    if (int removed = doorkit::RemoveStaleTemporaryFiles(".", min_temp_age_seconds))
      door.Log("Removed " + std::to_string(removed) + " temporary file(s) of writers that are gone");
    const GameFilesOnDisk disk;
    for (int n = 1; n <= kMaxGameNumber; ++n)
      if (disk.Has(n, GamePart::kRecord)) CheckRecord(door, disk, n);
    return;
  }
  int err = 0;
  auto directory = doorkit::DirectoryLock::Take(".", &err);
  // What is removed here is decided from the directory as it is under the
  // lock: a listing read before it may show a start that another node has
  // under way (its companions made, its record not yet), which is no start
  // that did not finish. The start's other look-ups use this one read too.
  doorkit::ForgetDirectoryListings();
  if (int removed = doorkit::RemoveStaleTemporaryFiles(".", min_temp_age_seconds))
    door.Log("Removed " + std::to_string(removed) + " temporary file(s) of writers that are gone");
  if (!directory) {
    door.Log(std::string("The game files cannot be tidied: ") + std::strerror(err));
    return;
  }
  // Steps that killed doors left half done are completed first (a game
  // that is gone meanwhile takes its journal with it).
  for (const std::string& name : doorkit::DirectoryEntries(".")) {
    for (int n = 1; n <= kMaxGameNumber; ++n) {
      if (name != JournalName(FilesOf(n))) continue;
      try {
        auto held = LockedGame::Open(n);
        if (held && !held->completed_step().empty()) door.Log(held->completed_step());
        if (!held && doorkit::RemoveSharedFile(name)) door.Log(name + " belonged to a game that is gone: removed");
      } catch (const doorkit::NotPlainFile& refused) {
        door.Log(std::string(refused.what()) + ": the game is left alone");
      }
    }
  }
  const GameFilesOnDisk disk;
  for (int n = 1; n <= kMaxGameNumber; ++n) {
    if (disk.Has(n, GamePart::kRecord)) {
      CheckRecord(door, disk, n);
      continue;
    }
    for (GamePart part : kCompanions) {
      const std::string& name = disk.Name(n, part);
      if (name.empty() || !IsPlainFile(name)) continue;
      if (doorkit::RemoveSharedFile(name))
        door.Log(name + " belonged to a start that did not finish: removed");
    }
  }
}

}  // namespace games
