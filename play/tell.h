// What the caller is told when his turn is no move, or when a change he
// chose was not stored.
#pragma once

#include <string>

#include "play/rules.h"
#include "play/store.h"

namespace doorkit {
class Door;
}

namespace play {

/// Turn control's answer for a turn that is no move, each on the screen
/// it belongs to: kFilling on the game screen's message line, kOver with
/// the game-over screen, the two waits on the travel agency's message line
/// (the screen must be shown). Nothing for the other turns.
void TellTurn(doorkit::Door& door, const games::Game& game, Turn turn);

/// A change that was not stored (refused, changed meanwhile, not saved):
/// shows the travel agency again with the reason.
void TellNotStored(doorkit::Door& door, const StepResult& result, int game_number);

/// "Zug kann nicht gespeichert werden - Informiere Sysop" on the travel
/// agency's message line until a key, and a line in the kit's log.
void TellNotSaved(doorkit::Door& door, int game_number, const std::string& failure);

/// A data file of the game refused as a link or no plain file: its message
/// at the message line, the log's line, a key.
void TellRefused(doorkit::Door& door, const std::string& path);

/// After a stored step's screens: a data file refused (on the travel
/// agency's message line, until a key) and a failed write (the kit's log).
void TellWhatWentWrong(doorkit::Door& door, const StepResult& result, int game_number);

/// After a game end's screens: what went wrong with the best lists, if anything.
void TellLists(doorkit::Door& door, const ListsResult& lists);

/// Pause 1000 ms, then blank the travel agency's message line.
void ClearMessageLine(doorkit::Door& door);
/// The cursor to the travel agency's message line (column 4, row 18).
void ToMessageLine(doorkit::Door& door);

}  // namespace play
