// Player rankings drawn from PLAYERS.DAT.
#include "players/player_lists.h"

#include <utility>

#include "doorkit/files/sharedfile.h"

namespace players {

std::vector<PlayerRecord> ReadPlayers() {
  auto data = doorkit::ReadSharedFile(kPlayerFileName);
  return data ? ParsePlayerFile(*data) : std::vector<PlayerRecord>{};
}

std::vector<ListEntry> ListEntriesFor(const std::vector<PlayerRecord>& records, Role role) {
  std::vector<ListEntry> entries;
  entries.reserve(records.size());
  for (const auto& r : records) entries.push_back({r.Name(), StatsFor(r, role)});
  return entries;
}

void ExchangeSort(std::vector<ListEntry>& entries, std::size_t rows) {
  // Pass i never touches positions before i, so after `rows` passes the
  // first `rows` positions hold what the full procedure gives.
  const std::size_t n = entries.size();
  for (std::size_t i = 0; i + 1 < n && i < rows; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (entries[i].stats.average < entries[j].stats.average) std::swap(entries[i], entries[j]);
}

ListEntry CallersEntry(const PlayerSession& session, Role role) {
  ListEntry own{session.logon_record.Name(), StatsFor(session.logon_record, role)};
  for (const auto& e : ListEntriesFor(ReadPlayers(), role))
    if (e.name == session.caller_name) own = e;
  return own;
}

}  // namespace players
