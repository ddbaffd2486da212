// Fuzz target for the packet reader: any bytes, as a packet under a known
// key and as a body that got past its MAC, are refused or give a standing
// whose packet reads back as the same standing, every name clean.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "utilities/league/league.h"
#include "utilities/league/packet.h"

namespace {

void CheckName(const std::string& name, std::size_t max) {
  if (name.empty() || name.size() > max) std::abort();
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127 || c == '`') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const league::Key key(32, '\x5a');
  league::ParseError error;
  (void)league::VerifiedBody(bytes, key, &error);
  (void)league::ClaimOf(bytes);
  std::string league_id;
  auto standing = league::ParseBoardBody(bytes, &league_id, &error);
  if (!standing) return 0;
  CheckName(standing->name, league::kMaxBoardName);
  for (const auto& p : standing->players) CheckName(p.name, league::kMaxPlayerName);
  if (standing->players.size() > league::kMaxPlayers || standing->best_mrx.size() > league::kBestEntries) std::abort();
  const std::string packet = league::Sign(league::SerializeBoardBody(league_id, *standing), key);
  auto body = league::VerifiedBody(packet, key, &error);
  if (!body) std::abort();
  auto again = league::ParseBoardBody(*body, nullptr, &error);
  if (!again || *again != *standing) std::abort();
  // Taken by a hub that knows the board, it stands in the league.
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "5a";
  const std::string cfg =
      "ROLE=HUB\nLEAGUE=" + league_id + "\nINBOUND=in\nMEMBER=" + standing->board + " " + hex + " out\n";
  auto config = league::ParseLeagueConfig(cfg, nullptr);
  if (!config) std::abort();
  league::HubState state;
  state.league = league_id;
  if (!league::TakeBoardPacket(state, *config, packet, 0, [](const std::string&) {}).accepted) std::abort();
  (void)league::Merge(state, *config);
  return 0;
}
