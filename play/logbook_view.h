// The logbook reader (game-screen key F), the message writer (key S) and
// the message-book reader (key L).
#pragma once

#include <string>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace play {

/// How a reader ended.
enum class Reading {
  kToTheEnd,  // the whole book was shown (or a message instead of it)
  kLeft       // the caller left at a page break with Q or Esc
};

/// Shows the game's logbook page by page; every player and spectator may.
/// At a page break Q or Esc leaves, any other key shows the next page.
Reading ReadLogbook(doorkit::Door& door, const games::Game& game);

/// Lets a player of the game add a message to its message book.
void WriteMessage(doorkit::Door& door, const games::Game& game, const std::string& caller_name);

/// Shows the message book page by page to the game's detectives only; page
/// breaks as in ReadLogbook.
Reading ReadMessageBook(doorkit::Door& door, const games::Game& game, const std::string& caller_name);

}  // namespace play
