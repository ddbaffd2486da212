// The main menu: one pass shows the main screen with the game list and acts
// on one key.
#pragma once

#include "doorkit/door.h"
#include "frontend/call.h"

namespace frontend {

void MainMenuPass(doorkit::Door& door, Call& call);

/// Key H: help screens, with the map of Bayern as an example.
void HelpSequence(doorkit::Door& door);

}  // namespace frontend
