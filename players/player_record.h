// PlayerRecord: one caller's statistics in both roles, as one 67-byte record
// of PLAYERS.DAT.
//
// Layout (little-endian, packed, no header in the file):
//    0  2  int16  player number (position when the record was added)
//    2 25  name: 1 length byte + 24 CP437 bytes
//   27 20  Mr. X:     games, sum, highest, lowest, average (int32 each)
//   47 20  detective: games, sum, highest, lowest, average (int32 each)
// Readers use the name's length byte only (capped at 24); the bytes behind
// the name are kept as read so a rewrite gives the same bytes back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace players {

inline constexpr std::size_t kPlayerRecordSize = 67;
inline constexpr std::size_t kNameLength = 24;

struct RoleStats {
  int32_t games = 0;
  int32_t sum = 0;
  int32_t highest = 0;
  int32_t lowest = 0;
  int32_t average = 0;
  bool operator==(const RoleStats&) const = default;
};

struct PlayerRecord {
  int16_t number = 0;
  uint8_t name_length = 0;
  std::array<char, kNameLength> name_bytes{};
  RoleStats mrx;
  RoleStats detective;

  /// The name as readers see it (length byte capped at 24).
  std::string Name() const;
  /// Sets the name (cut to 24) with zero bytes behind it.
  void SetName(std::string_view name);
  bool operator==(const PlayerRecord&) const = default;
};

/// Which of the two roles a statistic belongs to.
enum class Role { kMrX, kDetective };

inline RoleStats& StatsFor(PlayerRecord& r, Role role) {
  return role == Role::kMrX ? r.mrx : r.detective;
}
inline const RoleStats& StatsFor(const PlayerRecord& r, Role role) {
  return role == Role::kMrX ? r.mrx : r.detective;
}

/// The 67 bytes of a record.
std::string PackPlayerRecord(const PlayerRecord& record);
/// A record from exactly kPlayerRecordSize bytes.
PlayerRecord UnpackPlayerRecord(std::string_view bytes);

/// All whole records of a player file, in file order. A trailing partial
/// record is not a record: it is left out (and so dropped at the next rewrite).
std::vector<PlayerRecord> ParsePlayerFile(std::string_view data);
/// The file contents for `records`, in order.
std::string SerializePlayerFile(const std::vector<PlayerRecord>& records);

}  // namespace players
