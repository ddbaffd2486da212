// Starting and joining a game.
//
// Several nodes may start or join at the same moment, and a door may be
// killed at any instant. Both hold the directory's lock (doorkit/
// sharedfile.h) from the count of the caller's games to the last file
// written, so the limits are counted on files that cannot change meanwhile
// and no two starts pick the same number.
//
// A start writes the game's logbook, message book and travel record first
// and its record last: the record gets its name by one link, complete and
// locked, and only a record with its three companions is a game (the
// listing shows no other). A start that fails on the way removes what it
// made, never a file of the same name it did not make; one that is killed
// leaves parts without a record, which the next start of that number
// overwrites and the start-up clean-up removes.
//
// A join takes the record's lock after the directory's, checks the record
// again under it and stores the new slot with its logbook lines in one step
// (games/journal.h). No lock is held while the caller is asked for a key.
#include "games/start_join.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "doorkit/cp437.h"
#include "doorkit/door.h"
#include "doorkit/errors.h"
#include "doorkit/filesystem.h"
#include "doorkit/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "games/journal.h"
#include "games/logbook.h"
#include "screens/fields.h"

namespace games {
namespace {

using doorkit::operator""_cp;

/// One limit of the configuration: the count it bounds and its message.
struct LimitCheck {
  int ListingResults::*count;
  int Limits::*limit;
  std::string_view before, after;
  bool line_end;
};

constexpr LimitCheck kStartLimits[] = {
    {&ListingResults::games_listed, &Limits::max_games, "nur ", " aktive Spiele erlaubt!", true},
    {&ListingResults::callers_games_as_mr_x, &Limits::max_init, "Du darfst nur ", " Spiele starten !", true},
    {&ListingResults::callers_games, &Limits::max_games_player, "Du darfst nur in ", " Spielen mitspielen !", false},
};
constexpr LimitCheck kJoinLimits[] = {
    {&ListingResults::callers_games, &Limits::max_games_player, "Du darfst bloss in ", " Spielen mitspielen !",
     false},
};

/// The cursor to the main screen's message line.
void Message(doorkit::Door& door) {
  constexpr const screens::Field& kMessage = screens::ScreenField("main", "message");
  door.MoveCursor(kMessage.column, kMessage.row);
}

/// The first limit that `counts` have reached, or nullptr.
template <std::size_t N>
const LimitCheck* Reached(const LimitCheck (&checks)[N], const ListingResults& counts, const Limits& limits) {
  for (const LimitCheck& check : checks)
    if (counts.*check.count >= limits.*check.limit) return &check;
  return nullptr;
}

void RefuseLimit(doorkit::Door& door, const LimitCheck& check, const Limits& limits) {
  Message(door);
  door.Write(check.before);
  door.Write(limits.*check.limit);
  door.Write(check.after);
  if (check.line_end) door.WriteLn();
  door.WaitKey();
}

void CannotCreate(doorkit::Door& door, const std::string& why) {
  door.Log("A game could not be started: " + why);
  Message(door);
  door.Write("Spiel kann nicht angelegt werden - Informiere Sysop");
  door.WaitKey();
}

/// Draws a start town from the one random source of the call.
uint8_t DrawStartTown(doorkit::Door& door) { return static_cast<uint8_t>(door.random().Below(kTownCount) + 1); }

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

void YouArePlayer(doorkit::Door& door, const std::string& caller_name, int slot) {
  Message(door);
  door.WriteData(caller_name);
  door.Write(", du bist Spieler Nr.");
  door.Write(slot);
  door.Write(" in diesem Game");
}

/// Writes the three companions of a new game and then its record. Returns
/// an empty text on success, else what failed; then the files this start
/// made are removed again, and only those: each is held locked from its
/// creation and removed only while its name is still that file. A companion
/// left by an earlier start that did not finish is replaced: the
/// directory's lock shows that nobody is writing it.
std::string CreateGame(const GameFiles& files, const GameSlot& mr_x, const doorkit::DateTime& now) {
  std::vector<doorkit::LockedFile> made;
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
      if (!file && err == EEXIST) {
        file = doorkit::LockedFile::Open(*path, doorkit::LockedFile::Create::kNo, &err);
        if (file) file->Rewrite(text);
      }
      if (!file) return fail(*path + ": " + std::strerror(err));
      made.push_back(std::move(*file));
    }
    int err = 0;
    auto record = doorkit::LockedFile::CreateExclusive(files.dat, Bytes(mr_x), &err);
    if (!record) return fail(files.dat + ": " + std::strerror(err));
  } catch (const doorkit::RuntimeError& error) {
    return fail(error.detail());
  }
  return {};
}

}  // namespace

void StartGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits) {
  // Where the other machines' doors cannot see this one's locks, two starts
  // could take one number and every step could lose another's.
  if (const doorkit::FileSystemInfo fs = doorkit::DescribeFileSystem(".");
      fs.locks == doorkit::LockSharing::kLocalOnly) {
    door.Log("No game is started: the door directory lies on " + fs.Describe());
    Message(door);
    door.Write("Netzlaufwerk ohne Sperren - keine neuen Spiele - Informiere Sysop");
    door.WaitKey();
    return;
  }
  if (const LimitCheck* reached = Reached(kStartLimits, CountGames(caller_name), limits))
    return RefuseLimit(door, *reached, limits);

  int err = 0;
  std::optional<doorkit::DirectoryLock> directory = doorkit::DirectoryLock::Take(".", &err);
  if (!directory) return CannotCreate(door, std::string("the directory cannot be locked: ") + std::strerror(err));
  // Counted again on files that stay as they are until the start is done.
  if (const LimitCheck* reached = Reached(kStartLimits, CountGames(caller_name), limits)) {
    directory.reset();
    return RefuseLimit(door, *reached, limits);
  }
  const int number = NewGameNumber();
  if (number > kMaxGameNumber) {
    directory.reset();
    Message(door);
    door.Write("Alle ");
    door.Write(kMaxGameNumber);
    door.Write(" Spielnummern sind belegt !");
    door.WaitKey();
    return;
  }
  const GameSlot mr_x = NewSlot(1, caller_name, DrawStartTown(door));
  const std::string failure = CreateGame(FilesOf(number), mr_x, door.clock().Now());
  directory.reset();
  if (!failure.empty()) return CannotCreate(door, failure);

  Message(door);
  door.SetForeground(2);
  door.SetBackground(7);
  door.Write("Spiel : ");
  door.Write(number);
  door.Write(" ist initialisiert");
  door.WaitKey();
  YouArePlayer(door, caller_name, 1);
  door.WaitKey();
}

void JoinGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits) {
  if (const LimitCheck* reached = Reached(kJoinLimits, CountGames(caller_name), limits))
    return RefuseLimit(door, *reached, limits);

  std::optional<Game> chosen = AskAndOpenGame(door);
  if (!chosen) return;
  const GameFiles files = chosen->files;

  int slot_number = 0;
  {
    int err = 0;
    auto directory = doorkit::DirectoryLock::Take(".", &err);
    if (!directory) {
      door.Log(std::string("A game could not be joined: the directory cannot be locked: ") + std::strerror(err));
      return;
    }
    if (const LimitCheck* reached = Reached(kJoinLimits, CountGames(caller_name), limits)) {
      directory.reset();
      return RefuseLimit(door, *reached, limits);
    }
    auto locked = LockedGame::Open(files.number);
    if (!locked) return;
    const Game& game = locked->game();
    if (!locked->completed_step().empty()) door.Log(locked->completed_step());
    if (game.damaged) {
      locked.reset();
      directory.reset();
      return RefuseDamagedGame(door, files.number);
    }
    if (game.player_count >= kSlots || game.SlotOf(caller_name) != 0) {
      locked.reset();
      directory.reset();
      Message(door);
      if (game.player_count >= kSlots)
        door.Write("Spiel läuft bereits :-)"_cp);
      else
        door.Write("In diesem Spiel spielst du schon mit :-)");
      door.WaitKey();
      return;
    }
    // The new slot and its logbook lines in one step (a logbook that is
    // refused leaves the game as it was; one that is missing only misses
    // the lines).
    slot_number = game.player_count + 1;
    const GameSlot detective = NewSlot(slot_number, caller_name, DrawStartTown(door));
    GameStep step;
    step.record = locked->bytes() + Bytes(detective);
    step.logbook = PlayerJoinsLine(detective.name, door.clock().Now());
    if (slot_number == kSlots) step.logbook += PlayBeginsLines();
    try {
      StoreStep(*locked, step);
    } catch (const doorkit::RuntimeError& error) {
      locked.reset();
      directory.reset();
      door.Log("A game could not be joined: " + error.detail());
      Message(door);
      door.Write("Spiel kann nicht gespeichert werden - Informiere Sysop");
      door.WaitKey();
      return;
    }
  }
  YouArePlayer(door, caller_name, slot_number);
  door.WaitKey();
}

}  // namespace games
