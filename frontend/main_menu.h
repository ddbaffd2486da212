// The main menu: one pass shows the main screen with the game list and acts
// on one key.
#pragma once

#include <optional>

#include "doorkit/kit/door.h"
#include "doorkit/files/paths.h"
#include "frontend/call.h"

namespace frontend {

/// Shows the main screen with the game list, reads one key and acts on it.
/// A data file that is refused (a link, no plain file) ends the action with
/// a message on the main screen. `start_reads`, where given, is the start's
/// read of the directory and the game records: the list is drawn from it,
/// and it ends before the key is awaited.
void MainMenuPass(doorkit::Door& door, Call& call,
                  std::optional<doorkit::DirectoryListingScope>* start_reads = nullptr);

/// The action of one main-menu key (upper case).
void MenuAction(doorkit::Door& door, Call& call, int key);

/// Key H: help screens, with the map of Bayern as an example.
void HelpSequence(doorkit::Door& door);

}  // namespace frontend
