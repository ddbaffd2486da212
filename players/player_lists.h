// The two player rankings: the ten best players of a role by average score,
// and the caller's own line below them.
#pragma once

#include <string>
#include <vector>

#include "players/player_file.h"
#include "players/player_record.h"

namespace doorkit {
class Door;
}

namespace players {

struct ListEntry {
  std::string name;
  RoleStats stats;
};

/// The entries of `records` for `role`, in file order.
std::vector<ListEntry> ListEntriesFor(const std::vector<PlayerRecord>& records, Role role);

/// Orders `entries` by average, highest first, with the exchange procedure:
/// for i < j, entries i and j are exchanged when i's average is below j's.
/// Only the first `rows` positions are made final (the rest is left as the
/// procedure leaves it after `rows` outer passes).
void ExchangeSort(std::vector<ListEntry>& entries, std::size_t rows);

/// Draws the list of `role` over the screen that is showing: total, ten rows,
/// the caller's line on row 21.
void DrawPlayerList(doorkit::Door& door, const PlayerSession& session, Role role);

/// Menu key U: screen "top10mys", the Mr. X list over it, then a key.
void ShowMysList(doorkit::Door& door, const PlayerSession& session);
/// Menu key D: screen "top10det", the detective list over it, then a key.
void ShowDetList(doorkit::Door& door, const PlayerSession& session);

}  // namespace players
