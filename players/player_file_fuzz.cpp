// Fuzz target for the PLAYERS.DAT reader: any bytes give whole records only,
// and writing them back gives the file's whole-record prefix byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "players/player_file.h"
#include "players/player_lists.h"
#include "players/player_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto records = players::ParsePlayerFile(bytes);
  if (records.size() != size / players::kPlayerRecordSize) std::abort();
  std::string back = players::SerializePlayerFile(records);
  if (back != bytes.substr(0, records.size() * players::kPlayerRecordSize)) std::abort();
  for (const auto& r : records)
    if (r.Name().size() > players::kNameLength) std::abort();

  // The game-end arithmetic and the ranking on whatever the file holds.
  if (!records.empty()) {
    std::string name = records[0].Name();
    players::ApplyGameResult(records, name, static_cast<int16_t>(size), players::Role::kMrX);
    players::ApplyGameResult(records, name, -32768, players::Role::kDetective);
  }
  auto entries = players::ListEntriesFor(records, players::Role::kDetective);
  players::ExchangeSort(entries, 10);
  for (size_t i = 1; i < entries.size() && i < 10; ++i)
    if (entries[i - 1].stats.average < entries[i].stats.average) std::abort();
  return 0;
}
