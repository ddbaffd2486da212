// Turn control's answers and the reports of changes not stored.
#include "play/tell.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "players/best_lists_view.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

constexpr const screens::Field& kGameMessage = screens::ScreenField("gamer1", "message");
constexpr const screens::Field& kAgencyMessage = screens::ScreenField("rbuero", "message");
constexpr const screens::Field& kHint = screens::ScreenField("gameover", "hint");

// The travel agency's messages start one column into its message field.
constexpr int kMessageColumn = kAgencyMessage.column + 1;
// Blanks cover columns 4 to 78 (4 + 75 - 1), and the assertion below stops the build if the field
// ends before that. A message longer than 75 characters would not be wiped completely by
// ClearMessageLine.
constexpr int kMessageBlanks = 75;
static_assert(kMessageColumn + kMessageBlanks - 1 <= screens::LastColumn(kAgencyMessage));

// Draws no screen and wipes nothing afterwards: the text stays after the 1500 ms until something
// overwrites it, and yellow on black stays set.
void Wait(doorkit::Door& door, std::string_view text) {
  door.SetForeground(kYellow);
  door.SetBackground(kBlack);
  ToMessageLine(door);
  door.Write(text);
  door.Pause(1500);
}

}  // namespace

void ToMessageLine(doorkit::Door& door) { door.MoveCursor(kMessageColumn, kAgencyMessage.row); }

// The pause comes first so that the message already there can still be read. No colour is set
// here, so the blanks take the background the last writer left, black after Wait.
void ClearMessageLine(doorkit::Door& door) {
  door.Pause(1000);
  ToMessageLine(door);
  door.WriteRun(' ', kMessageBlanks);
}

// Only kOver draws its own screen; the other answers write over what is already shown. The switch
// has no default, so that a compiler can warn when a new Turn is not handled.
void TellTurn(doorkit::Door& door, const games::Game& game, Turn turn) {
  switch (turn) {
    case Turn::kFilling:
      door.SetForeground(kYellow);
      door.SetBackground(kBrown);  // brown: yellow (14) as a background, its low three bits
      door.MoveCursor(kGameMessage.column, kGameMessage.row);
      door.Write("      ************  Es sind erst ");
      door.Write(game.player_count);
      door.Write(" Spieler eingetragen !  ************       ");
      door.Pause(1500);
      return;
    case Turn::kOver:
      door.ShowGraph("gameover");
      door.SetForeground(Blinking(kWhite));
      door.MoveCursor(kHint.column, kHint.row);
      door.WriteLn("Infos im Fahrtenbuch !! - oder Zugfolge (Z)");
      door.WaitKey();
      return;
    case Turn::kDetectivesBehind:
      Wait(door, "Die Detektive haben noch nicht alle ihre Zuege gemacht");
      return;
    case Turn::kMrXFirst:
      Wait(door, "Der mysteriöse Unbekannte hat seinen Zug noch nicht gemacht"_cp);
      return;
    case Turn::kSpectator:
    case Turn::kTravel:
    case Turn::kEscape:
      return;
  }
}

void TellRefused(doorkit::Door& door, const std::string& path) {
  door.SetForeground(kLightRed);
  door.SetBackground(kBlack);
  ToMessageLine(door);
  // The NotPlainFile is built here only to carry the path to the reporting function; nothing is
  // thrown.
  doorkit::ReportNotPlainFile(door, doorkit::NotPlainFile(path));
  door.WaitKey();
}

void TellNotSaved(doorkit::Door& door, int game_number, const std::string& failure) {
  // The failure text goes to the log alone, before the wait for a key; the player sees only the
  // fixed sentence.
  door.Log("Game " + std::to_string(game_number) + ": a change was not stored: " + failure);
  door.SetForeground(kLightRed);
  door.SetBackground(kBlack);
  ToMessageLine(door);
  door.Write("Zug kann nicht gespeichert werden - Informiere Sysop");
  door.WaitKey();
}

void TellNotStored(doorkit::Door& door, const StepResult& result, int game_number) {
  // Tested before the agency is drawn, because TellTurn brings up the game-over screen itself.
  if (result.outcome == Outcome::kRefused && result.turn == Turn::kOver) return TellTurn(door, result.game, Turn::kOver);
  door.ShowGraph("rbuero");
  switch (result.outcome) {
    case Outcome::kNotSaved:
      // A refused path takes precedence: result.failure is then neither shown nor logged here.
      if (!result.refused.empty()) return TellRefused(door, result.refused);
      return TellNotSaved(door, game_number, result.failure);
    case Outcome::kRefused:
      // Only these two turns have a text for the agency's message line. kFilling would write at
      // the game screen's position, and kSpectator would say nothing, so they get the general
      // sentence below.
      if (result.turn == Turn::kDetectivesBehind || result.turn == Turn::kMrXFirst)
        return TellTurn(door, result.game, result.turn);
      [[fallthrough]];  // no longer in the game, or not yet running again
    default:
      Wait(door, "Das Spiel hat sich inzwischen geändert - kein Zug"_cp);
      return;
  }
}

void TellWhatWentWrong(doorkit::Door& door, const StepResult& result, int game_number) {
  if (!result.account_failure.empty())
    door.Log("Game " + std::to_string(game_number) + ": result, but its results wait: " + result.account_failure);
  // Returning before ShowGraph leaves the current screen alone when there is only an account
  // failure, which is just logged.
  if (result.refused.empty()) return;
  door.ShowGraph("rbuero");
  TellRefused(door, result.refused);
}

void TellLists(doorkit::Door& door, const ListsResult& lists) {
  // If either list is not kDone, both outcomes are passed on, sharing one cleared screen and one
  // key.
  if (lists.mr_x == players::UpdateOutcome::kDone && lists.detectives == players::UpdateOutcome::kDone) return;
  door.ClearScreen();
  players::ReportUpdate(door, players::BestList::kMrX, lists.mr_x);
  players::ReportUpdate(door, players::BestList::kDetectives, lists.detectives);
  door.WaitKey();
}

}  // namespace play
