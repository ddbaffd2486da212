// The time-out sweep: at every start of the door, detectives who have not
// answered Mr. X's latest move by the sysop's COUNTDOWN are reported on the
// caller's screen, lose one ticket, have the missed move counted as made and
// are named in the game's message book.
//
// The rule compares weekdays only: the target weekday is the weekday of Mr.
// X's latest move (line 9 of the last block of GAMEnnnn.TIM) plus COUNTDOWN
// days, less 7 when that sum is 7 to 12; any other sum stays, so a sum of 13
// or more, or below 0, never matches. On the target weekday every detective
// whose move number is below Mr. X's is overdue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace housekeeping {

/// The weekday (0 Sunday to 6 Saturday, or a number that matches none) on
/// which a move made on `last_weekday` times out after `countdown` days.
int TargetWeekday(int last_weekday, int countdown);

/// One overdue detective's punishment, in memory: one ticket is taken, tried
/// in the order ship, plane, train, bus, and his move number becomes Mr. X's.
/// A detective without tickets keeps everything. Returns whether the slot
/// changed.
bool PunishOverdue(games::GameSlot& detective, int8_t mr_x_move);

/// Runs the sweep over every game of the working directory (start-up, after
/// the tidying and before the main menu). `countdown` is the COUNTDOWN text
/// as configured. Each game is checked and punished under its record's lock
/// on a fresh read, and rewritten only when a slot changed; the reports are
/// shown after the lock is let go. Files that cannot be read or written are
/// named in the kit's log and the sweep goes on with the next game.
void RunTimeoutSweep(doorkit::Door& door, std::string_view countdown);

}  // namespace housekeeping
