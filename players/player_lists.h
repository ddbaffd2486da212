// The two player rankings as read from PLAYERS.DAT: the players of a role
// ordered by average score, and the caller's own entry. Nothing here waits
// for a key; the lists on the caller's screen are players/player_lists_view.h.
#pragma once

#include <string>
#include <vector>

#include "players/player_file.h"
#include "players/player_record.h"

namespace players {

struct ListEntry {
  std::string name;
  RoleStats stats;
};

/// The records of PLAYERS.DAT in file order, read without a lock: a rewrite
/// is an atomic rename, so a reader always sees one whole version. None when
/// the file cannot be opened.
std::vector<PlayerRecord> ReadPlayers();

/// The entries of `records` for `role`, in file order.
std::vector<ListEntry> ListEntriesFor(const std::vector<PlayerRecord>& records, Role role);

/// Orders `entries` by average, highest first, with the exchange procedure:
/// for i < j, entries i and j are exchanged when i's average is below j's.
/// Only the first `rows` positions are made final (the rest is left as the
/// procedure leaves it after `rows` outer passes).
void ExchangeSort(std::vector<ListEntry>& entries, std::size_t rows);

/// The caller's own entry for `role`: the last record of his name in the
/// file as it is now, else his record as it was at log-on.
ListEntry CallersEntry(const PlayerSession& session, Role role);

}  // namespace players
