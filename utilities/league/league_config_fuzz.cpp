// Fuzz target for vemoliga.cfg: any bytes are refused with at least one
// problem named, or give a league whose ids and keys are all whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "utilities/league/league_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  auto config = league::ParseLeagueConfig(bytes, &problems);
  if (!config) {
    if (problems.empty()) std::abort();
    return 0;
  }
  if (!problems.empty() || !league::ValidId(config->league)) std::abort();
  if (config->role == league::LeagueConfig::Role::kBoard &&
      (!league::ValidId(config->board) || config->key.size() != league::kKeyBytes || config->board_name.empty()))
    std::abort();
  for (const league::Member& m : config->members)
    if (!league::ValidId(m.board) || m.key.size() != league::kKeyBytes) std::abort();
  return 0;
}
