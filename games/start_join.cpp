// Starting and joining a game.
//
// Several nodes may start or join at the same moment. A start claims its
// number by creating the game record exclusively (the next number is tried
// when another node got there first) and writes the other three files
// while it holds the new record's lock. A join reads, checks and rewrites
// the game record under its lock, so two joiners never get the same slot
// and no game ever gets a seventh. No lock is held while the caller is
// asked for a key.
#include "games/start_join.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "doorkit/cp437.h"
#include "doorkit/door.h"
#include "doorkit/sharedfile.h"
#include "games/directory.h"
#include "games/gamerecord.h"
#include "games/logbook.h"
#include "screens/fields.h"

namespace games {
namespace {

using doorkit::operator""_cp;

/// Seeds the random source from the clock and draws a start town.
uint8_t DrawStartTown(doorkit::Door& door) {
  doorkit::DateTime now = door.clock().Now();
  uint64_t seed = static_cast<uint64_t>(door.clock().MonotonicMs());
  for (int v : {now.year, now.month, now.day, now.hour, now.minute, now.second, now.hundredths})
    seed = seed * 100 + static_cast<uint64_t>(v);
  door.random().Seed(seed);
  return static_cast<uint8_t>(door.random().Below(kTownCount) + 1);
}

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

/// The cursor to the main screen's message line.
void Message(doorkit::Door& door) {
  constexpr const screens::Field& kMessage = screens::ScreenField("main", "message");
  door.MoveCursor(kMessage.column, kMessage.row);
}

void YouArePlayer(doorkit::Door& door, const std::string& caller_name, int slot) {
  Message(door);
  door.WriteData(caller_name);
  door.Write(", du bist Spieler Nr.");
  door.Write(slot);
  door.Write(" in diesem Game");
}

void TooManyGames(doorkit::Door& door, const Limits& limits) {
  Message(door);
  door.Write("nur ");
  door.Write(limits.max_games);
  door.WriteLn(" aktive Spiele erlaubt!");
  door.WaitKey();
}

}  // namespace

void StartGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits) {
  ListingResults listed = CountGames(caller_name);
  if (listed.games_listed >= limits.max_games) {
    TooManyGames(door, limits);
    return;
  }
  if (listed.callers_games_as_mr_x >= limits.max_init) {
    Message(door);
    door.Write("Du darfst nur ");
    door.Write(limits.max_init);
    door.WriteLn(" Spiele starten !");
    door.WaitKey();
    return;
  }
  if (listed.callers_games >= limits.max_games_player) {
    Message(door);
    door.Write("Du darfst nur in ");
    door.Write(limits.max_games_player);
    door.Write(" Spielen mitspielen !");
    door.WaitKey();
    return;
  }

  GameSlot mr_x = NewSlot(1, caller_name, DrawStartTown(door));
  // The record is created exclusively and stays locked until its logbook,
  // message book and travel record exist, so a caller joining at once waits
  // for a complete game instead of finding half of it.
  std::optional<doorkit::LockedFile> record;
  int number = NewGameNumber();
  int err = 0;
  for (; number <= kMaxGameNumber; ++number) {
    record = doorkit::LockedFile::CreateExclusive(FilesOf(number).dat, Bytes(mr_x), &err);
    if (record || err != EEXIST) break;
  }
  if (number > kMaxGameNumber) {
    Message(door);
    door.Write("Alle ");
    door.Write(kMaxGameNumber);
    door.Write(" Spielnummern sind belegt !");
    door.WaitKey();
    return;
  }
  if (!record) {
    Message(door);
    door.Write("Spiel kann nicht angelegt werden - Informiere Sysop");
    door.WaitKey();
    return;
  }

  GameFiles files = FilesOf(number);
  // Another node may have started a game since the count above: counted
  // again with this one in place, a start beyond MAXGAMES takes itself back.
  if (CountGames(caller_name).games_listed > limits.max_games) {
    ::unlink(record->path().c_str());
    record.reset();
    TooManyGames(door, limits);
    return;
  }
  {
    doorkit::DateTime now = door.clock().Now();
    doorkit::RewriteShared(files.log, GameStartedLines(number, mr_x.name, now));
    doorkit::RewriteShared(files.msg, MessageBookStartedLines(number));
    doorkit::RewriteShared(files.tim, kNewTravelRecord);
    record.reset();
  }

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
  ListingResults listed = CountGames(caller_name);
  if (listed.callers_games >= limits.max_games_player) {
    Message(door);
    door.Write("Du darfst bloss in ");
    door.Write(limits.max_games_player);
    door.Write(" Spielen mitspielen !");
    door.WaitKey();
    return;
  }

  std::optional<Game> chosen = AskAndOpenGame(door);
  if (!chosen) return;
  GameFiles files = chosen->files;

  int slot_number = 0;
  {
    auto locked = doorkit::LockedFile::Open(files.dat, doorkit::LockedFile::Create::kNo);
    if (!locked) return;
    std::string bytes = locked->ReadAll();
    Game game;
    game.files = files;
    ParseGameRecord(bytes, game);
    if (game.player_count >= kSlots || game.SlotOf(caller_name) != 0) {
      locked.reset();
      Message(door);
      if (game.player_count >= kSlots)
        door.Write("Spiel läuft bereits :-)"_cp);
      else
        door.Write("In diesem Spiel spielst du schon mit :-)");
      door.WaitKey();
      return;
    }
    slot_number = game.player_count + 1;
    GameSlot detective = NewSlot(slot_number, caller_name, DrawStartTown(door));
    // Whole records only, so a torn tail never shifts the new slot.
    bytes.resize(static_cast<std::size_t>(game.player_count) * kSlotSize);
    locked->Rewrite(bytes + Bytes(detective));

    doorkit::DateTime now = door.clock().Now();
    std::string lines = PlayerJoinsLine(detective.name, now);
    if (slot_number == kSlots) lines += PlayBeginsLines();
    AppendGameText(files.log, lines);
  }
  YouArePlayer(door, caller_name, slot_number);
  door.WaitKey();
}

}  // namespace games
