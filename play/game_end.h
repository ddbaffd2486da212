// The screens of a game's three ends. Each is shown after the end has been
// stored (play/store.h), so a hang-up at any of them changes nothing.
#pragma once

#include <string>

#include "play/store.h"

namespace doorkit {
class Door;
}

namespace play {

/// Mr. X's turn after his 25th move (turn control, over "rbuero"): stores
/// the escape, then shows the offer of a last-minute flight, "GEWONNEN"
/// and "gameover".
void Escape(doorkit::Door& door, int game_number, const std::string& caller_name);

/// After a stored surrender: "AUFGEBEN" and "gameover".
void ShowSurrender(doorkit::Door& door, const StepResult& result);

/// After a stored capture: the capture line, "gefangen", "knast" and "gameover".
void ShowCapture(doorkit::Door& door, const StepResult& result);

}  // namespace play
