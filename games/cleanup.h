// Tidying the working directory at a door's start, after doors that were
// killed: what a start, a rewrite or a game's removal left half done.
#pragma once

namespace doorkit {
class Door;
}

namespace games {

/// Removes the temporary files of writers that are gone (over
/// `min_temp_age_seconds` old and unlocked) and the parts of games that
/// have no game record (a start that never finished); completes steps
/// that killed doors left half done; logs damaged records and the
/// companions a game record has lost (the game is played on without them;
/// nothing is made anew). Holds the directory's lock and decides from the
/// directory as it is under it (a listing read before is read again), so
/// no start is cut into. Every change is a line in the kit's log.
void CleanUpAfterKills(doorkit::Door& door, int min_temp_age_seconds = 60);

}  // namespace games
