// VEMOBULL.HTM: the bulletins as a web page a sysop copies into the board's
// site. One self-contained file (no outside resource: styles inline, no
// script, no picture), in the colours of the ANSI bulletin, readable on a
// phone: the two best lists, the players' standings and the games being
// played (number, players, move number, whose turn). It shows nothing a
// caller of the game may not see: no town, no ticket.
#pragma once

#include <string>
#include <vector>

#include "games/gamerecord.h"
#include "players/player_record.h"
#include "utilities/bull/bull.h"

namespace bull {

/// A game being played, as the page shows it.
struct RunningGame {
  int number = 0;
  std::vector<std::string> players;  // slot 1 (Mr. X) first
  int move = 0;                      // Mr. X's move number
  std::vector<std::string> at_turn;  // who may move now; empty while it fills or waits
  bool filling = false;              // fewer than six and Mr. X has not moved
};

/// The games of `games` that are neither over nor damaged, by number.
std::vector<RunningGame> RunningGames(const std::vector<games::Game>& games);

/// The page: UTF-8 HTML. Names are data: escaped, their control bytes shown
/// as blanks.
std::string WebPage(const Ranking& mr_x, const Ranking& detectives, const std::vector<players::PlayerRecord>& players,
                    const std::vector<RunningGame>& running);

}  // namespace bull
