// The main menu: one pass shows the main screen with the game list and acts
// on one key.
#pragma once

#include "doorkit/door.h"
#include "frontend/call.h"

namespace frontend {

/// Shows the main screen with the game list, reads one key and acts on it.
/// A data file that is refused (a link, no plain file) ends the action with
/// a message on the main screen.
void MainMenuPass(doorkit::Door& door, Call& call);

/// The action of one main-menu key (upper case).
void MenuAction(doorkit::Door& door, Call& call, int key);

/// Key H: help screens, with the map of Bayern as an example.
void HelpSequence(doorkit::Door& door);

}  // namespace frontend
