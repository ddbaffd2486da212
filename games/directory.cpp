// Game numbering and the games of the working directory.
#include "games/directory.h"

#include <cerrno>


#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"

namespace games {
namespace {

/// The game's number when `name` is one of its four files, else 0.
int NumberOf(std::string_view name, GamePart& part) {
  // The order matches the enumerators of GamePart, because the index found below is cast straight
  // to one.
  static constexpr std::string_view kExtensions[kGameParts] = {".DAT", ".LOG", ".MSG", ".TIM"};
  if (name.size() != 12 || !doorkit::EqualsNoCase(name.substr(0, 4), "GAME")) return 0;
  int number = 0;
  for (char c : name.substr(4, 4)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // The bounds matter to the caller twice: 0 is the answer for a name that is no game file, and
  // the result indexes names_, which ends at 80. So GAME0081.DAT is passed over like a foreign
  // file.
  if (number < 1 || number > kMaxGameNumber || FilesOf(number).digits != name.substr(4, 4)) return 0;
  for (int k = 0; k < kGameParts; ++k) {
    if (doorkit::EqualsNoCase(name.substr(8), kExtensions[k])) {
      part = static_cast<GamePart>(k);
      return number;
    }
  }
  return 0;
}

}  // namespace

GameFilesOnDisk::GameFilesOnDisk() {
  for (const std::string& name : doorkit::DirectoryEntries(".")) {
    GamePart part{};
    const int number = NumberOf(name, part);
    if (number == 0) continue;
    const GameFiles files = FilesOf(number);
    // Pointers in GamePart order, so that the part picks the exact spelling; they point into
    // `files` and live for this pass of the loop only.
    const std::string* exact[kGameParts] = {&files.dat, &files.log, &files.msg, &files.tim};
    const std::string& wanted = *exact[static_cast<std::size_t>(part)];
    // As the case-insensitive lookup does: the exact spelling, or else the
    // first name in byte order.
    std::string& known = names_[static_cast<std::size_t>(number)][static_cast<std::size_t>(part)];
    // The outcome does not depend on the order of the entries. Of Game0003.dat and game0003.dat
    // the first wins, as 'G' sorts before 'g'; GAME0003.DAT replaces either and is then not
    // displaced.
    if (name == wanted || known.empty() || (known != wanted && name < known)) known = name;
  }
}

bool GameFilesOnDisk::Complete(int number) const {
  for (int k = 0; k < kGameParts; ++k)
    if (!Has(number, static_cast<GamePart>(k))) return false;
  return true;
}

bool GameExists(int number) { return doorkit::FindPath(FilesOf(number).dat).has_value(); }

// Gaps are filled first: with records 1, 2 and 4 the answer is 3. The number is not reserved, and
// leftover companions without a record do not block it.
int NewGameNumber() {
  const GameFilesOnDisk disk;
  for (int n = 1; n <= kMaxGameNumber; ++n)
    if (!disk.Has(n, GamePart::kRecord)) return n;
  return kMaxGameNumber + 1;
}

namespace {

/// The names on disk of every game's `part` where `wanted` says so.
std::vector<std::string> NamesOf(const GameFilesOnDisk& disk, GamePart part,
                                 bool (*wanted)(const GameFilesOnDisk&, int) = nullptr) {
  std::vector<std::string> names;
  for (int n = 1; n <= kMaxGameNumber; ++n)
    if (disk.Has(n, part) && (wanted == nullptr || wanted(disk, n))) names.push_back(disk.Name(n, part));
  return names;
}

}  // namespace

void PrefetchGameFiles() {
  const GameFilesOnDisk disk;
  doorkit::PrefetchSharedFiles(NamesOf(disk, GamePart::kRecord));
  // The travel records the time-out sweep reads: of running games with a
  // detective behind Mr. X (read again, from what was just fetched).
  doorkit::PrefetchSharedFiles(NamesOf(disk, GamePart::kTravelRecord, [](const GameFilesOnDisk& d, int n) {
    try {
      const std::optional<std::string> bytes = doorkit::ReadSharedFile(d.Name(n, GamePart::kRecord));
      if (!bytes) return false;
      Game game;
      ParseGameRecord(*bytes, game);
      if (game.damaged || game.Slot(1).move <= 0 || game.Over()) return false;
      for (int s = 2; s <= game.player_count; ++s)
        if (game.Slot(s).move < game.Slot(1).move) return true;
    } catch (const doorkit::NotPlainFile&) {
    } catch (const doorkit::RuntimeError&) {
    }
    return false;
  }));
}

std::vector<ListedGame> ListGames() {
  const GameFilesOnDisk disk;
  doorkit::PrefetchSharedFiles(NamesOf(disk, GamePart::kRecord));
  std::vector<ListedGame> found;
  for (int n = 1; n <= kMaxGameNumber; ++n) {
    // A record is a game, with or without its companions (a start writes
    // its record last).
    if (!disk.Has(n, GamePart::kRecord)) continue;
    ListedGame f{n, std::nullopt};
    try {
      int err = 0;
      if (auto bytes = doorkit::ReadSharedFile(disk.Name(n, GamePart::kRecord), &err)) {
        Game game;
        game.files = FilesOf(n);
        ParseGameRecord(*bytes, game);
        f.damaged = game.damaged;
        f.game = std::move(game);
      } else {
        // Gone since the look at the directory, or there and not readable now.
        f.read_error = err != 0 ? err : EIO;
      }
    } catch (const doorkit::NotPlainFile&) {
      f.damaged = true;
    } catch (const doorkit::RuntimeError&) {
      f.read_error = EIO;  // opened, but the read failed
    }
    found.push_back(std::move(f));
  }
  return found;
}

void CountListed(const ListedGame& f, const std::string& caller, ListingResults& r) {
  ++r.games_listed;
  r.current_game = f.number;
  if (!f.game && !f.damaged && !IsMissing(f.read_error)) ++r.unreadable;
  if (!f.game || f.damaged) return;
  if (f.game->SlotOf(caller) != 0) ++r.callers_games;
  if (!caller.empty() && f.game->Slot(1).name == caller) ++r.callers_games_as_mr_x;
}

ListingResults CountGames(const std::string& caller_name) {
  ListingResults r;
  // Uses the same counting step as DrawGameList, so both give the same totals.
  for (const ListedGame& f : ListGames()) CountListed(f, caller_name, r);
  return r;
}

}  // namespace games
