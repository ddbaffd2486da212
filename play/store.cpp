// Moves, game ends, exchanges and the gamble, each one locked step.
//
// A step is stored through the game's journal (games/journal.h): its record,
// its travel-record block and its logbook lines are in the files all
// together or not at all, whatever instant a door is killed at. A game's
// end adds its results as notes in the same step; they enter the player
// file and the best lists right after it (players/results.h), or, if a
// door is killed first, at the next write of those files, exactly once.
#include "play/store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "games/journal.h"
#include "games/logbook.h"
#include "games/textfile.h"
#include "players/player_file.h"
#include "players/results.h"

namespace play {
namespace {

using games::Game;
using games::LockedGame;

/// The game locked, or why not (a record that is gone or damaged cannot take a change).
std::optional<LockedGame> Lock(int game_number, StepResult& result) {
  int err = 0;
  std::optional<LockedGame> locked = LockedGame::Open(game_number, &err);
  if (!locked) {
    result.failure = games::FilesOf(game_number).dat + " cannot be opened: " + std::strerror(err);
    return std::nullopt;
  }
  if (locked->game().damaged) {
    result.failure = locked->game().files.dat + " is damaged";
    return std::nullopt;
  }
  return locked;
}

/// Stores one step; false when it is in none of the files: a file that
/// cannot be written (`failure` says why), or a data file that is a link
/// or no plain file (`refused` names it).
bool Store(LockedGame& locked, const games::GameStep& step, std::string& failure, std::string& refused) {
  try {
    games::StoreStep(locked, step);
    return true;
  } catch (const doorkit::NotPlainFile& error) {
    refused = error.path();
    failure = error.what();
  } catch (const doorkit::RuntimeError& error) {
    failure = error.detail();
  }
  return false;
}

/// The record's bytes with fresh scores (`as_is`: the scores as they stand).
std::string Record(Game& game, bool as_is) {
  return as_is ? games::SlotBytes(game) : games::RescoredRecordBytes(game);
}

/// Enters a game's results into one best list, and how that went.
players::UpdateOutcome EnterList(players::ResultFile list, const char* name) {
  const bool existed = doorkit::FindPath(name).has_value();
  try {
    int err = 0;
    if (!players::EnterWaitingResults(list, &err)) return players::UpdateOutcome::kUnopenable;
  } catch (const doorkit::NotPlainFile&) {
    return players::UpdateOutcome::kNotPlainFile;
  } catch (const doorkit::RuntimeError&) {
    return players::UpdateOutcome::kNotRewritten;
  }
  return existed ? players::UpdateOutcome::kDone : players::UpdateOutcome::kCreated;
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

/// Stores a game's end: the final record, the logbook's lines and the
/// results' notes in one step, then the results into the player file and
/// both best lists. Nothing at all when the step cannot be stored.
StepResult StoreEnd(LockedGame& locked, Ending ending, int concerned, const std::string& lines, Outcome outcome) {
  StepResult result;
  Game& game = locked.game();
  ScoreEnding(game, ending, concerned);
  games::GameStep step;
  step.record = Record(game, /*as_is=*/true);
  step.logbook = lines;
  step.notes = players::ResultNotes(game.number(), Results(game));
  if (!Store(locked, step, result.failure, result.refused)) return result;
  // The step is stored: what follows only moves its results on, and what
  // fails here waits in its note for the next write of that file.
  try {
    players::EnterWaitingResults(players::ResultFile::kPlayers);
  } catch (const doorkit::NotPlainFile& refused) {
    result.refused = refused.path();
  } catch (const doorkit::RuntimeError& error) {
    result.account_failure = error.detail();
  }
  result.lists.mr_x = EnterList(players::ResultFile::kMrXList, players::kMysListName);
  result.lists.detectives = EnterList(players::ResultFile::kDetectiveList, players::kDetListName);
  result.outcome = outcome;
  result.game = game;
  return result;
}

StepResult Refused(Turn turn, const Game& game) {
  StepResult result;
  result.outcome = Outcome::kRefused;
  result.turn = turn;
  result.game = game;
  return result;
}

StepResult Changed(const Game& game) {
  StepResult result;
  result.outcome = Outcome::kChanged;
  result.game = game;
  return result;
}

}  // namespace

std::array<players::SlotResult, games::kSlots> Results(const Game& game) {
  std::array<players::SlotResult, games::kSlots> results;
  for (int k = 1; k <= games::kSlots; ++k) results[static_cast<std::size_t>(k - 1)] = {game.Slot(k).name, game.Slot(k).score};
  return results;
}

StepResult StoreMove(int game_number, const MoveChoice& choice, const doorkit::DateTime& now) {
  StepResult result;
  std::optional<LockedGame> locked = Lock(game_number, result);
  if (!locked) return result;
  Game& game = locked->game();
  const Turn turn = TurnNow(game, choice.slot, choice.name);
  if (turn != Turn::kTravel) return Refused(turn, game);

  games::GameSlot& mover = game.Slot(choice.slot);
  games::GameSlot& mr_x = game.Slot(1);
  const bool detective = choice.slot != 1;
  if (mover.move != choice.move || mover.town != choice.from || mover.Tickets(choice.kind) == 0 ||
      !screens::Destinations(choice.from).IsDestination(choice.kind, choice.destination) ||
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
  games::GameStep step;
  step.record = Record(game, /*as_is=*/false);
  if (detective) {
    step.logbook = games::DetectiveMoveLine(mover.name, now, choice.kind, choice.destination);
  } else {
    step.travel = games::TravelBlockText(mover.move, choice.kind, mover.town, now);
    step.logbook = games::MrXMoveLines(mover.move, now, choice.kind);
  }
  if (!Store(*locked, step, result.failure, result.refused)) return result;
  result.outcome = Outcome::kMoved;
  result.game = game;
  return result;
}

StepResult StoreEscape(int game_number, const std::string& name, const doorkit::DateTime& now) {
  StepResult result;
  std::optional<LockedGame> locked = Lock(game_number, result);
  if (!locked) return result;
  Game& game = locked->game();
  const Turn turn = TurnNow(game, 1, name);
  if (turn != Turn::kEscape) return Refused(turn, game);
  return StoreEnd(*locked, Ending::kEscape, 0, games::EscapeLines(game.Slot(1).name, now), Outcome::kEscaped);
}

StepResult StoreExchange(int game_number, int slot, const std::string& name, const Exchange& exchange) {
  StepResult result;
  std::optional<LockedGame> locked = Lock(game_number, result);
  if (!locked) return result;
  Game& game = locked->game();
  const Turn turn = TurnNow(game, slot, name);
  if (turn != Turn::kTravel) return Refused(turn, game);
  if (const ExchangeResult applied = ApplyExchange(game.Slot(slot), exchange); applied != ExchangeResult::kDone) {
    result.outcome = applied == ExchangeResult::kLacking ? Outcome::kLacking : Outcome::kFull;
    result.game = game;
    return result;
  }
  games::GameStep step;
  step.record = Record(game, /*as_is=*/false);
  if (!Store(*locked, step, result.failure, result.refused)) return result;
  result.outcome = Outcome::kExchanged;
  result.game = game;
  return result;
}

GambleResult StoreGamble(int game_number, int slot, const std::string& name, doorkit::Random& random) {
  GambleResult gamble;
  StepResult why;
  std::optional<LockedGame> locked = Lock(game_number, why);
  if (!locked) {
    gamble.failure = why.failure;
    return gamble;
  }
  Game& game = locked->game();
  if (!name.empty() && game.Slot(1).name == name) {
    gamble.kind = GambleResult::Kind::kMrX;
    return gamble;
  }
  gamble.turn = TurnNow(game, slot, name);
  if (gamble.turn != Turn::kTravel) {
    gamble.kind = GambleResult::Kind::kRefused;
    return gamble;
  }
  games::GameSlot& player = game.Slot(slot);
  if (player.Tickets(screens::TicketKind::kBus) == 0) {
    gamble.kind = GambleResult::Kind::kNoBusTicket;
    return gamble;
  }
  // Every line of the logbook is appended under the game's lock, which is
  // held from the once-only check to the gamble's line: a gamble is never
  // paid without the line that stops the next one.
  std::optional<std::string> text;
  try {
    text = doorkit::ReadSharedFile(game.files.log);
  } catch (const doorkit::NotPlainFile&) {
  }
  if (!text) {
    gamble.kind = GambleResult::Kind::kNoLogbook;
    return gamble;
  }
  const std::vector<std::string> lines = games::SplitTextLines(*text, 255);
  std::string line = games::GambleLine(name);
  line.resize(line.size() - 2);  // without its CR LF
  if (!lines.empty() && lines.back() == line) {
    gamble.kind = GambleResult::Kind::kOnce;
    return gamble;
  }

  --player.Tickets(screens::TicketKind::kBus);
  for (int& digit : gamble.digits) {
    digit = random.Below(10);
    gamble.number = gamble.number * 10 + digit;
  }
  gamble.prize = PrizeOf(gamble.number);
  PayPrize(player, gamble.prize);
  gamble.mr_x_town = game.Slot(1).town;
  games::GameStep step;
  step.record = Record(game, /*as_is=*/false);
  step.logbook = games::GambleLine(name);
  std::string refused;
  if (!Store(*locked, step, gamble.failure, refused)) return gamble;
  gamble.kind = GambleResult::Kind::kPlayed;
  return gamble;
}

}  // namespace play
