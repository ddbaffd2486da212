// Fuzz target for the league files: any bytes, as a board's VEMOLIGA.DAT
// and as the hub's, are refused or read back the same after a rewrite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utilities/league/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  league::ParseError error;
  if (auto view = league::ParseLeagueBody(bytes, &error)) {
    auto again = league::ParseLeagueBody(league::SerializeLeagueBody(*view), &error);
    if (!again || *again != *view) std::abort();
    for (const auto& p : view->players) (void)view->BoardName(p.board);
  }
  if (auto hub = league::ParseHubFile(bytes, &error)) {
    auto again = league::ParseHubFile(league::SerializeHubFile(*hub), &error);
    if (!again || *again != *hub) std::abort();
  }
  return 0;
}
