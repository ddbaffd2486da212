// Removing finished games.
//
// A game goes under the same locks a start takes (the directory, then the
// game record), so no door starts a game with its number, joins it or
// tidies it while its files go, and a door in the middle of a move in it
// finishes first. The game is read again under the locks; its logbook,
// message book and travel record go first and the game record last, so
// the number is free only once nothing of the old game is left. A companion
// that is missing already counts as deleted. A record that is no whole game
// record, a link or cannot be opened is left alone for the sysop; a damaged
// one that shows a finished game is named on the console and in the log,
// so that a nightly run does not leave it unsaid.
#include "utilities/kill/kill.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "doorkit/kit/console.h"
#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "games/journal.h"

namespace kill_tool {

using namespace doorkit::colours;

namespace {

constexpr std::string_view kTitle = "Maintenance Utility VEMOKILL zum Loeschen beendeter Spiele";
constexpr std::string_view kChecking = "Checking for existing Games";
constexpr std::string_view kChecked = "Games checked !";
constexpr std::string_view kDone = "Maintenance Utility VEMOKILL beendet";
constexpr int kGridColumn = 17, kGridRow = 6, kGridStep = 3, kGridWrap = 77, kGridLastRow = 9;
// Damaged games are named one to a row below the deletions' row; from the
// last row on, each covers the one before (the plain output and the log
// keep every one).
constexpr int kDamagedRow = 11, kDamagedLastRow = 19;

/// The record's bytes read without a lock; nullopt when it cannot be opened
/// or is no plain file (`not_plain`: a link, a directory, a device).
std::optional<std::string> ReadRecord(const std::string& name, bool& not_plain) {
  not_plain = false;
  try {
    return doorkit::ReadSharedFile(name);
  } catch (const doorkit::NotPlainFile&) {
    not_plain = true;
    return std::nullopt;
  }
}

/// Deletes every file named `name` in any case; a missing one is deleted already.
void Delete(const std::string& name) {
  for (const std::string& entry : doorkit::DirectoryEntries(".")) {
    if (!doorkit::EqualsNoCase(entry, name)) continue;
    int err = 0;
    if (!doorkit::RemoveSharedFile(entry, &err) && err != ENOENT)
      throw doorkit::RuntimeError(doorkit::DosErrorFromErrno(err, true),
                                  entry + " cannot be deleted: " + std::strerror(err));
  }
}

/// Removes game `number` if it is still a finished game under its locks.
void RemoveGame(const games::GameFilesOnDisk& disk, int number) {
  int err = 0;
  auto directory = doorkit::DirectoryLock::Take(".", &err);
  if (!directory)
    throw doorkit::RuntimeError(doorkit::DosErrorFromErrno(err, true),
                                std::string("the game directory cannot be locked: ") + std::strerror(err));
  const std::string& record = disk.Name(number, games::GamePart::kRecord);
  std::optional<doorkit::LockedFile> locked;
  try {
    locked = doorkit::LockedFile::Open(record, doorkit::LockedFile::Create::kNo);
  } catch (const doorkit::NotPlainFile&) {
    return;
  }
  if (!locked) return;
  const games::GameFiles files = games::FilesOf(number);
  games::CompletePendingStep(*locked, files);  // a step a killed door left half done
  if (!IsFinishedGame(locked->ReadAll())) return;
  for (const std::string* companion : {&files.log, &files.msg, &files.tim}) Delete(*companion);
  if (!doorkit::RemoveSharedFile(record, &err) && err != ENOENT)
    throw doorkit::RuntimeError(doorkit::DosErrorFromErrno(err, true),
                                record + " cannot be deleted: " + std::strerror(err));
}

}  // namespace

bool HasGameOverSlot(std::string_view record) {
  for (std::size_t k = 0; k < record.size() / games::kSlotSize; ++k)
    if (static_cast<int8_t>(record[k * games::kSlotSize + games::kSlotMoveAt]) == games::kGameOverMove) return true;
  return false;
}

bool IsFinishedGame(std::string_view record) { return games::IsWholeGameRecord(record) && HasGameOverSlot(record); }

int RunGameRemover(doorkit::Console& console, const std::function<void(const std::string&)>& log) {
  console.ClearScreen();
  console.SetForeground(kYellow);
  console.MoveCursor(2, 2);
  console.WriteLn(kTitle);
  console.Delay(1000);

  int column = kGridColumn, row = kGridRow;
  int damaged_row = kDamagedRow;
  const games::GameFilesOnDisk disk;
  for (int n = 1; n <= games::kMaxGameNumber; ++n) {
    if (!disk.Has(n, games::GamePart::kRecord)) continue;
    console.MoveCursor(2, 4);
    console.SetForeground(Blinking(kLightRed));
    console.WriteLn(kChecking);
    console.Delay(100);

    console.MoveCursor(column, row);
    console.SetForeground(kYellow);
    console.SetBackground(kBlack);
    console.Write(std::to_string(n));
    column += kGridStep;
    if (column >= kGridWrap && row < kGridLastRow) {
      column = kGridColumn;
      ++row;
    }

    bool not_plain = false;
    const std::optional<std::string> bytes = ReadRecord(disk.Name(n, games::GamePart::kRecord), not_plain);
    const bool damaged = bytes && !games::IsWholeGameRecord(*bytes) && HasGameOverSlot(*bytes);
    if (damaged || not_plain) {
      // Whether a link's game is over is not looked at: nothing behind a
      // link is read. Both are left for the sysop, and named.
      const std::string digits = games::FilesOf(n).digits.substr(2);
      console.MoveCursor(2, damaged_row);
      console.SetForeground(kYellow);
      console.Write("Spiel ");
      console.SetForeground(Blinking(kLightRed));
      console.Write(digits);
      console.SetForeground(kYellow);
      console.WriteLn(damaged ? " ist beschaedigt - nicht geloescht" : " ist keine normale Datei - nicht geloescht");
      if (damaged)
        log(games::FilesOf(n).dat + " is damaged (" + games::DamageText(*bytes) +
            "): the finished game is not deleted; repair it with vemoedit or move its files aside");
      else
        log(disk.Name(n, games::GamePart::kRecord) +
            " is a symbolic link or no plain file: the game is not deleted; put the file itself in its place");
      damaged_row = std::min(damaged_row + 1, kDamagedLastRow);
      console.Delay(1000);
      continue;
    }
    if (!bytes || !IsFinishedGame(*bytes)) continue;
    console.MoveCursor(2, 10);
    console.SetForeground(kYellow);
    console.Write("Geloescht wird : Spiel ");
    console.SetForeground(Blinking(kLightRed));
    console.WriteLn(games::FilesOf(n).digits.substr(2));
    console.Delay(1000);
    RemoveGame(disk, n);
  }

  console.MoveCursor(2, 4);
  console.SetForeground(kLightGreen);
  console.WriteLn(std::string(kChecked) + std::string(23, ' '));
  console.Delay(1000);
  console.MoveCursor(2, 20);
  console.WriteLn(kDone);
  console.Delay(1000);
  return 0;
}

}  // namespace kill_tool
