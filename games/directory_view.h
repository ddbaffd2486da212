// The games on the main screen: the overview of all games, and choosing a
// game by number. The game directory itself is games/directory.h.
#pragma once

#include <optional>
#include <string>

#include "games/directory.h"

namespace doorkit {
class Door;
}

namespace games {

/// Draws the overview of all games over the main screen: all games (rows
/// 6-9), games waiting for players (rows 10-14 by player count), the
/// caller's games (rows 15-17) and finished games (rows 17-18). Every game
/// record is listed, also one that lost a companion (a start writes its
/// record last, so a start that did not finish has none); a damaged record
/// is listed among all games in light red and nowhere else.
ListingResults DrawGameList(doorkit::Door& door, const std::string& caller_name);

/// Opens game `number` into a fresh in-memory game. When there is no such
/// game, tells the caller "Dieses Spiel gibt es nicht ! " and returns
/// nullopt; a record that is there but cannot be read now (EIO, ESTALE,
/// ENOTCONN) gets TellUnreadable instead; a damaged record is refused with "Spiel n ist beschädigt -
/// Informiere Sysop" and a line in the kit's log. Numbers outside 1-80
/// never name a game. A record whose name is a link or no plain file
/// throws doorkit::NotPlainFile.
std::optional<Game> OpenGame(doorkit::Door& door, int number);

/// Tells the caller at the message line that game `number` (0: the games)
/// cannot be read just now ("Spiel 3 kann gerade nicht gelesen werden -
/// bitte später nochmal"), and logs `why`.
void TellUnreadable(doorkit::Door& door, int number, const std::string& why);

/// Tells the caller at the message line that game `number` is damaged, and
/// logs it.
void RefuseDamagedGame(doorkit::Door& door, int number);

/// Asks for a game number at row 19 and opens that game (OpenGame).
std::optional<Game> AskAndOpenGame(doorkit::Door& door);

}  // namespace games
