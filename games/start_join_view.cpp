// Starting and joining a game: the messages at the main screen's message
// line. No lock is held while the caller is asked for a key: the stores
// (games/start_join.h) have let go of every file before they return.
#include "games/start_join_view.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "games/directory_view.h"
#include "screens/fields.h"

namespace games {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

/// What the caller reads about a limit: the text before and after its value.
struct LimitMessage {
  std::string_view before, after;
  // True ends the line after the text, before the wait for a key; false leaves the cursor behind
  // the last character.
  bool line_end;
};

/// A start's messages, in the order of Limit.
constexpr LimitMessage kStartMessages[] = {
    {"nur ", " aktive Spiele erlaubt!", true},
    {"Du darfst nur ", " Spiele starten !", true},
    {"Du darfst nur in ", " Spielen mitspielen !", false},
};
// StartGame uses the Limit value as an index into kStartMessages, so the first and last
// enumerators are pinned to the first and last entries. Reordering Limit without the table would
// show the wrong text or read past its end.
static_assert(static_cast<int>(Limit::kMaxGames) == 0 && static_cast<int>(Limit::kMaxGamesPlayer) == 2);
// JoinGame shows this one text for whichever limit stopped the join; only the number in it is
// looked up by limit.
constexpr LimitMessage kJoinMessage = {"Du darfst bloss in ", " Spielen mitspielen !", false};

/// The cursor to the main screen's message line.
void Message(doorkit::Door& door) {
  constexpr const screens::Field& kMessage = screens::ScreenField("main", "message");
  door.MoveCursor(kMessage.column, kMessage.row);
}

// The value stands between the two halves: kMaxGames with a limit of 2 gives "nur 2 aktive Spiele
// erlaubt!".
void RefuseLimit(doorkit::Door& door, const LimitMessage& message, int value) {
  Message(door);
  door.Write(message.before);
  door.Write(value);
  door.Write(message.after);
  if (message.line_end) door.WriteLn();
  door.WaitKey();
}

// The reason goes to the log only; the caller reads a fixed text that sends him to the sysop.
void CannotCreate(doorkit::Door& door, const std::string& why) {
  door.Log("A game could not be started: " + why);
  Message(door);
  door.Write("Spiel kann nicht angelegt werden - Informiere Sysop");
  door.WaitKey();
}

// Returns without waiting for a key, so the caller of this function must wait or the text may be
// gone before it is read.
void YouArePlayer(doorkit::Door& door, const std::string& caller_name, int slot) {
  Message(door);
  door.WriteData(caller_name);
  door.Write(", du bist Spieler Nr.");
  door.Write(slot);
  door.Write(" in diesem Game");
}

}  // namespace

void StartGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits) {
  const StartResult started = StoreStart(caller_name, limits, door.random(), door.clock());
  switch (started.outcome) {
    case StartResult::Outcome::kLimitReached:
      // The number shown is the configured limit, not the count of games that reached it.
      return RefuseLimit(door, kStartMessages[static_cast<int>(started.limit)], LimitValue(limits, started.limit));
    case StartResult::Outcome::kAllNumbersUsed:
      Message(door);
      door.Write("Alle ");
      door.Write(kMaxGameNumber);
      door.Write(" Spielnummern sind belegt !");
      door.WaitKey();
      return;
    case StartResult::Outcome::kNotCreated:
      return CannotCreate(door, started.failure);
    case StartResult::Outcome::kLocksNotShared:
      // In this outcome `failure` describes the mount the directory lies on, so it completes the
      // sentence.
      door.Log("No game is started: the door directory lies on " + started.failure);
      Message(door);
      door.Write("Netzlaufwerk ohne Sperren - keine neuen Spiele - Informiere Sysop");
      door.WaitKey();
      return;
    case StartResult::Outcome::kUnreadable:
      return TellUnreadable(door, 0, started.failure);
    case StartResult::Outcome::kStarted:
      break;
  }
  Message(door);
  // These colours are still set when YouArePlayer writes, so both messages appear green on light
  // grey.
  door.SetForeground(kGreen);
  door.SetBackground(kLightGrey);
  door.Write("Spiel : ");
  door.Write(started.number);
  door.Write(" ist initialisiert");
  // The next message starts at the same field; without this wait it would overwrite the game
  // number before the caller had read it.
  door.WaitKey();
  YouArePlayer(door, caller_name, 1);
  door.WaitKey();
}

void JoinGame(doorkit::Door& door, const std::string& caller_name, const Limits& limits) {
  // Spares the caller the question for a number when he is already at a limit. It doesn't settle
  // the matter: he may join elsewhere on another node while he types, so StoreJoin can still
  // report kLimitReached.
  if (auto reached = ReachedLimit(kJoinLimits, caller_name, limits))
    return RefuseLimit(door, kJoinMessage, LimitValue(limits, *reached));

  std::optional<Game> chosen = AskAndOpenGame(door);
  if (!chosen) return;
  // Only the number is carried on. The record read here may be out of date by the time StoreJoin
  // runs.
  const int number = chosen->number();

  const JoinResult joined = StoreJoin(number, caller_name, limits, door.random(), door.clock());
  // Logged ahead of the switch so that the early returns below can't skip it.
  if (!joined.completed_step.empty()) door.Log(joined.completed_step);
  using Outcome = JoinResult::Outcome;
  switch (joined.outcome) {
    case Outcome::kNotLocked:
      door.Log("A game could not be joined: " + joined.failure);
      Message(door);
      door.Write("Spiel kann nicht gespeichert werden - Informiere Sysop");
      door.WaitKey();
      return;
    case Outcome::kLimitReached:
      return RefuseLimit(door, kJoinMessage, LimitValue(limits, joined.limit));
    case Outcome::kUnopenable:
      return;
    case Outcome::kUnreadable:
      return TellUnreadable(door, 0, joined.failure);
    case Outcome::kDamaged:
      return RefuseDamagedGame(door, number);
    case Outcome::kFull:
    case Outcome::kAlreadyPlaying:
      Message(door);
      if (joined.outcome == Outcome::kFull)
        door.Write("Spiel läuft bereits :-)"_cp);
      else
        door.Write("In diesem Spiel spielst du schon mit :-)");
      door.WaitKey();
      return;
    case Outcome::kNotStored:
      door.Log("A game could not be joined: " + joined.failure);
      Message(door);
      door.Write("Spiel kann nicht gespeichert werden - Informiere Sysop");
      door.WaitKey();
      return;
    case Outcome::kJoined:
      break;
  }
  // The slot comes from the stored join, not from `chosen`: two callers who both saw one player
  // become numbers 2 and 3.
  YouArePlayer(door, caller_name, joined.slot);
  door.WaitKey();
}

}  // namespace games
