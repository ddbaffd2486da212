// Moves, game ends, exchanges and the gamble, each one locked step.
//
// Order inside a step: the game record first (the truth of the game), then
// the travel record, then the logbook, then the player file and the best
// lists. A door killed in between leaves a game whose record is whole and
// one of its accounts a group short, never an account of a change the
// record does not hold.
#include "play/store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "doorkit/errors.h"
#include "doorkit/sharedfile.h"
#include "games/logbook.h"
#include "games/textfile.h"
#include "players/player_file.h"

namespace play {
namespace {

using games::Game;
using games::LockedGame;

/// The game locked, or why not (a record that is gone or damaged cannot take a change).
std::optional<LockedGame> Lock(int game_number, Stored& stored) {
  int err = 0;
  std::optional<LockedGame> locked = LockedGame::Open(game_number, &err);
  if (!locked) {
    stored.failure = games::FilesOf(game_number).dat + " cannot be opened: " + std::strerror(err);
    return std::nullopt;
  }
  if (locked->game().damaged) {
    stored.failure = locked->game().files.dat + " is no whole game record";
    return std::nullopt;
  }
  return locked;
}

/// Saves with the score formula (`as_is`: the scores as they stand); false
/// when the record cannot be written, the old one kept.
bool Save(LockedGame& locked, bool as_is, std::string& failure) {
  try {
    if (as_is)
      locked.SaveAsIs();
    else
      locked.Save();
    return true;
  } catch (const doorkit::RuntimeError& error) {
    failure = error.detail();
    return false;
  }
}

/// The turn of `name` now, or kSpectator when he is no longer in `slot`.
Turn TurnNow(const Game& game, int slot, const std::string& name) {
  const int now = game.SlotOf(name);
  return TurnOf(game, now == slot ? slot : 0);
}

/// The detectives standing in `town`, in slot order.
std::vector<int> DetectivesIn(const Game& game, int town) {
  std::vector<int> found;
  for (int k = 2; k <= games::kSlots; ++k)
    if (game.Slot(k).town == town) found.push_back(k);
  return found;
}

/// One of the writes after a step's record is saved: a failure is noted
/// and the step's other writes go on, so a logbook that cannot take its
/// lines never keeps a game's end from the statistics and best lists.
template <typename Write>
void Account(Stored& stored, Write write) {
  try {
    write();
  } catch (const doorkit::NotPlainFile& refused) {
    if (stored.refused.empty()) stored.refused = refused.path();
  } catch (const doorkit::RuntimeError& error) {
    if (stored.account_failure.empty()) stored.account_failure = error.detail();
  }
}

/// Stores a game's end: the final record, then the logbook's lines, the
/// statistics and the best lists. Nothing but the record when it cannot be
/// written.
Stored StoreEnd(LockedGame& locked, Ending ending, int concerned, const std::string& lines, Outcome outcome) {
  Stored stored;
  Game& game = locked.game();
  ScoreEnding(game, ending, concerned);
  if (!Save(locked, /*as_is=*/true, stored.failure)) return stored;
  Account(stored, [&] { games::AppendGameText(game.files.log, lines); });
  const auto results = Results(game);
  Account(stored, [&] { players::UpdateStatistics(results); });
  stored.lists.mr_x = players::UpdateBestListFile(players::kMysListName, {results[0]});
  stored.lists.detectives =
      players::UpdateBestListFile(players::kDetListName, std::vector<players::SlotResult>(results.begin() + 1, results.end()));
  stored.outcome = outcome;
  stored.game = game;
  return stored;
}

Stored Refused(Turn turn, const Game& game) {
  Stored stored;
  stored.outcome = Outcome::kRefused;
  stored.turn = turn;
  stored.game = game;
  return stored;
}

Stored Changed(const Game& game) {
  Stored stored;
  stored.outcome = Outcome::kChanged;
  stored.game = game;
  return stored;
}

}  // namespace

std::array<players::SlotResult, games::kSlots> Results(const Game& game) {
  std::array<players::SlotResult, games::kSlots> results;
  for (int k = 1; k <= games::kSlots; ++k) results[static_cast<std::size_t>(k - 1)] = {game.Slot(k).name, game.Slot(k).score};
  return results;
}

Stored StoreMove(int game_number, const MoveChoice& choice, const doorkit::DateTime& now) {
  Stored stored;
  std::optional<LockedGame> locked = Lock(game_number, stored);
  if (!locked) return stored;
  Game& game = locked->game();
  const Turn turn = TurnNow(game, choice.slot, choice.name);
  if (turn != Turn::kTravel) return Refused(turn, game);

  games::GameSlot& mover = game.Slot(choice.slot);
  games::GameSlot& mr_x = game.Slot(1);
  const bool detective = choice.slot != 1;
  if (mover.move != choice.move || mover.town != choice.from || mover.Tickets(choice.kind) == 0 ||
      !games::Destinations(choice.from).IsDestination(choice.kind, choice.destination) ||
      (!detective && DetectivesIn(game, choice.destination) != choice.asked))
    return Changed(game);
  if (choice.surrender_to != 0 &&
      (detective || std::find(choice.asked.begin(), choice.asked.end(), choice.surrender_to) == choice.asked.end()))
    return Changed(game);

  if (choice.surrender_to != 0) {
    // He stays where he is and keeps his ticket; the town is told to all.
    return StoreEnd(*locked, Ending::kSurrender, choice.surrender_to,
                    games::SurrenderLines(mr_x.name, choice.destination, now), Outcome::kSurrendered);
  }

  --mover.Tickets(choice.kind);
  if (detective) {
    // A count at 255 stays there; the ticket is spent all the same.
    uint8_t& gained = mr_x.Tickets(choice.kind);
    if (gained < 255) ++gained;
  }
  mover.town = static_cast<uint8_t>(choice.destination);
  ++mover.move;

  if (detective && choice.destination == mr_x.town) {
    const std::string lines = games::DetectiveMoveLine(mover.name, now, choice.kind, choice.destination) +
                              games::CaptureLines(mover.name, mr_x.name, now, choice.destination);
    return StoreEnd(*locked, Ending::kCapture, choice.slot, lines, Outcome::kCaught);
  }
  if (!Save(*locked, /*as_is=*/false, stored.failure)) return stored;
  if (detective) {
    Account(stored, [&] {
      games::AppendGameText(game.files.log, games::DetectiveMoveLine(mover.name, now, choice.kind, choice.destination));
    });
  } else {
    Account(stored, [&] { games::AppendTravelRecord(game.files, mover.move, choice.kind, mover.town, now); });
    Account(stored, [&] { games::AppendGameText(game.files.log, games::MrXMoveLines(mover.move, now, choice.kind)); });
  }
  stored.outcome = Outcome::kMoved;
  stored.game = game;
  return stored;
}

Stored StoreEscape(int game_number, const std::string& name, const doorkit::DateTime& now) {
  Stored stored;
  std::optional<LockedGame> locked = Lock(game_number, stored);
  if (!locked) return stored;
  Game& game = locked->game();
  const Turn turn = TurnNow(game, 1, name);
  if (turn != Turn::kEscape) return Refused(turn, game);
  return StoreEnd(*locked, Ending::kEscape, 0, games::EscapeLines(game.Slot(1).name, now), Outcome::kEscaped);
}

Stored StoreExchange(int game_number, int slot, const std::string& name, const Exchange& exchange) {
  Stored stored;
  std::optional<LockedGame> locked = Lock(game_number, stored);
  if (!locked) return stored;
  Game& game = locked->game();
  const Turn turn = TurnNow(game, slot, name);
  if (turn != Turn::kTravel) return Refused(turn, game);
  if (!ApplyExchange(game.Slot(slot), exchange)) {
    stored.outcome = Outcome::kLacking;
    stored.game = game;
    return stored;
  }
  if (!Save(*locked, /*as_is=*/false, stored.failure)) return stored;
  stored.outcome = Outcome::kExchanged;
  stored.game = game;
  return stored;
}

Gambled StoreGamble(int game_number, int slot, const std::string& name, doorkit::Random& random) {
  Gambled gambled;
  Stored why;
  std::optional<LockedGame> locked = Lock(game_number, why);
  if (!locked) {
    gambled.failure = why.failure;
    return gambled;
  }
  Game& game = locked->game();
  if (!name.empty() && game.Slot(1).name == name) {
    gambled.kind = Gambled::Kind::kMrX;
    return gambled;
  }
  gambled.turn = TurnNow(game, slot, name);
  if (gambled.turn != Turn::kTravel) {
    gambled.kind = Gambled::Kind::kRefused;
    return gambled;
  }
  games::GameSlot& player = game.Slot(slot);
  if (player.Tickets(games::TicketKind::kBus) == 0) {
    gambled.kind = Gambled::Kind::kNoBusTicket;
    return gambled;
  }
  // The logbook is held from the once-only check to the gamble's line, so
  // a gamble is never paid without the line that stops the next one.
  std::optional<doorkit::LockedFile> logbook = doorkit::LockedFile::Open(game.files.log, doorkit::LockedFile::Create::kNo);
  if (!logbook) {
    gambled.kind = Gambled::Kind::kNoLogbook;
    return gambled;
  }
  const std::vector<std::string> lines = games::SplitTextLines(logbook->ReadAll(), 255);
  std::string line = games::GambleLine(name);
  line.resize(line.size() - 2);  // without its CR LF
  if (!lines.empty() && lines.back() == line) {
    gambled.kind = Gambled::Kind::kOnce;
    return gambled;
  }

  --player.Tickets(games::TicketKind::kBus);
  for (int& digit : gambled.digits) {
    digit = random.Below(10);
    gambled.number = gambled.number * 10 + digit;
  }
  gambled.prize = PrizeOf(gambled.number);
  PayPrize(player, gambled.prize);
  gambled.mr_x_town = game.Slot(1).town;
  if (!Save(*locked, /*as_is=*/false, gambled.failure)) return gambled;
  try {
    logbook->Append(games::GambleLine(name));
  } catch (const doorkit::RuntimeError& error) {
    gambled.account_failure = error.detail();
  }
  gambled.kind = Gambled::Kind::kPlayed;
  return gambled;
}

}  // namespace play
