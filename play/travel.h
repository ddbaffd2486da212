// The travel menu over the travel agency ("rbuero"): a ticket kind and a
// destination, the surrender question, the ticket exchange and the gamble.
#pragma once

#include <string>

#include "games/gamerecord.h"

namespace doorkit {
class Door;
}

namespace play {

/// The caller in `slot` may move in `game` (as turn control loaded it).
/// Returns when he has moved, left with Q, or chose something that ends
/// the menu (an exchange, the gamble, a kind he holds no ticket of).
void TravelMenu(doorkit::Door& door, const games::Game& game, int slot, const std::string& caller_name);

}  // namespace play
