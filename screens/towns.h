// The town map: town names and the connection networks of the four ticket
// kinds. Town numbers run from 1 to 189; 0 is no town.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screens/fields.h"

namespace screens {

/// The four kinds of ticket, always in this order (travel-menu keys 1 to 4).
enum class TicketKind { kPlane = 0, kTrain = 1, kBus = 2, kShip = 3 };

inline constexpr int kTicketKinds = 4;
inline constexpr int kMaxDestinations = 5;

/// The town's name in CP437; empty for 0 and for numbers outside 1-189.
std::string_view TownName(int town);

/// The 20 destinations of one town: five per ticket kind, unused entries 0.
struct DestinationBlock {
  std::array<std::array<uint8_t, kMaxDestinations>, kTicketKinds> entries{};

  /// The town has an airport, station, bus station or ferry port for `kind`.
  bool HasStation(TicketKind kind) const;
  /// `town` is one of the destinations of `kind`; 0 never is.
  bool IsDestination(TicketKind kind, int town) const;
  const std::array<uint8_t, kMaxDestinations>& Of(TicketKind kind) const {
    return entries[static_cast<int>(kind)];
  }
};

/// The destination block of `town`; all zero outside 1-189.
DestinationBlock Destinations(int town);

}  // namespace screens
