// Fuzz target for the best-list reader: any bytes (junk, long lines, odd line
// ends) give entries whose rewrite reads back as the same ten entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "players/best_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = players::ParseBestList(bytes);
  for (const auto& e : entries) {
    if (e.name.size() > players::kMaxLineLength || e.score.size() > players::kMaxLineLength) std::abort();
    (void)players::ScoreValue(e.score);
  }
  int16_t score = size >= 2 ? static_cast<int16_t>(data[0] | (data[1] << 8)) : 0;
  auto list = players::EnterIntoList(entries, {{"Fuzz", players::ScoreLine(score)}});
  if (list.size() != players::kBestListEntries) std::abort();
  std::string file = players::SerializeBestList(list);
  if (players::ParseBestList(file) != list) std::abort();
  return 0;
}
