// The door's start-up clean-up of the game files.
//
// A start writes a game's companions first and its record last, so a start
// that was killed leaves companions without a record: no game, and removed
// here. A record without its companions comes only from outside (a sysop
// who deleted files, an older door): it gets them back with their first
// lines, as a start would have written them. Links and other things that
// are no plain file are left for the sysop to see to.
#include "games/cleanup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "doorkit/door.h"
#include "doorkit/errors.h"
#include "doorkit/paths.h"
#include "doorkit/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "games/journal.h"
#include "games/logbook.h"

namespace games {
namespace {

bool IsPlainFile(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr GamePart kCompanions[] = {GamePart::kLogbook, GamePart::kMessageBook, GamePart::kTravelRecord};

/// The first lines of a companion of a game whose Mr. X is `mr_x`.
std::string FirstLines(GamePart part, int number, const std::string& mr_x, const doorkit::DateTime& now) {
  switch (part) {
    case GamePart::kLogbook: return GameStartedLines(number, mr_x, now);
    case GamePart::kMessageBook: return MessageBookStartedLines(number);
    default: return std::string(kNewTravelRecord);
  }
}

const std::string& PathOf(const GameFiles& files, GamePart part) {
  switch (part) {
    case GamePart::kRecord: return files.dat;
    case GamePart::kLogbook: return files.log;
    case GamePart::kMessageBook: return files.msg;
    default: return files.tim;
  }
}

void Repair(doorkit::Door& door, const GameFilesOnDisk& disk, int number) {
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
    door.Log(files.dat + " is no whole game record (" + std::to_string(bytes->size()) +
             " bytes): listed as damaged");
    return;
  }
  for (GamePart part : kCompanions) {
    if (disk.Has(number, part)) continue;
    const std::string& path = PathOf(files, part);
    int err = 0;
    bool made = false;
    try {
      made = doorkit::CreateExclusive(path, FirstLines(part, number, game.Slot(1).name, door.clock().Now()), &err);
    } catch (const doorkit::RuntimeError&) {
      err = EIO;
    }
    if (made)
      door.Log(path + " was missing: made anew with its first lines");
    else
      door.Log(path + " is missing and cannot be made (" + std::strerror(err) + "): game " +
               std::to_string(number) + " is not listed");
  }
}

}  // namespace

void CleanUpAfterKills(doorkit::Door& door, int min_temp_age_seconds) {
  if (int removed = doorkit::RemoveStaleTemporaryFiles(".", min_temp_age_seconds))
    door.Log("Removed " + std::to_string(removed) + " temporary file(s) of writers that are gone");

  int err = 0;
  auto directory = doorkit::DirectoryLock::Take(".", &err);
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
      Repair(door, disk, n);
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
