// Packing and unpacking of PLAYERS.DAT records, field by field.
#include "players/player_record.h"

#include <algorithm>

namespace players {
namespace {

// Turns records into their fixed 67-byte form and back, one byte at a time, so the result depends
// neither on the machine's byte order nor on struct padding. Packing appends the fields in
// sequence, while unpacking reads them at fixed offsets; a change to one side needs the same
// change on the other. The whole-file functions repeat this record by record.
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Goes from the highest byte down: D4 FE FF FF becomes 0xFFFFFED4, which the cast in GetStats
// turns into -300. Without the unsigned char cast a byte from 0x80 up could be sign-extended and
// spoil the higher bits. The four bytes must exist; nothing is checked here.
uint32_t GetU32(std::string_view b, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void PutStats(std::string& out, const RoleStats& s) {
  // This order has to match the offsets 0, 4, 8, 12 and 16 read in GetStats.
  for (int32_t v : {s.games, s.sum, s.highest, s.lowest, s.average}) PutU32(out, static_cast<uint32_t>(v));
}

RoleStats GetStats(std::string_view b, std::size_t at) {
  RoleStats s;
  s.games = static_cast<int32_t>(GetU32(b, at));
  s.sum = static_cast<int32_t>(GetU32(b, at + 4));
  s.highest = static_cast<int32_t>(GetU32(b, at + 8));
  s.lowest = static_cast<int32_t>(GetU32(b, at + 12));
  s.average = static_cast<int32_t>(GetU32(b, at + 16));
  return s;
}

constexpr std::size_t kNameOffset = 2;
constexpr std::size_t kMrXOffset = 27;
constexpr std::size_t kDetectiveOffset = 47;
// The sums are 2 + 1 + 24 = 27, 27 + 20 = 47 and 47 + 20 = 67.
static_assert(kMrXOffset == kNameOffset + 1 + kNameLength);
static_assert(kDetectiveOffset == kMrXOffset + 5 * 4);
static_assert(kPlayerRecordSize == kDetectiveOffset + 5 * 4);

}  // namespace

std::string PlayerRecord::Name() const {
  // Only the result is capped: a length byte of 200 yields 24 characters but stays 200 in the
  // record, so packing returns it unchanged.
  return std::string(name_bytes.data(), std::min<std::size_t>(name_length, kNameLength));
}

void PlayerRecord::SetName(std::string_view name) {
  // Cutting first keeps the copy inside the array and the length within one byte.
  name = name.substr(0, kNameLength);
  name_bytes.fill('\0');
  std::copy(name.begin(), name.end(), name_bytes.begin());
  name_length = static_cast<uint8_t>(name.size());
}

std::string PackPlayerRecord(const PlayerRecord& r) {
  std::string out;
  out.reserve(kPlayerRecordSize);
  PutU16(out, static_cast<uint16_t>(r.number));
  out.push_back(static_cast<char>(r.name_length));
  // Appends all 24 bytes whatever the name's length, which keeps the later offsets fixed and the
  // bytes behind the name intact.
  out.append(r.name_bytes.data(), kNameLength);
  PutStats(out, r.mrx);
  PutStats(out, r.detective);
  return out;
}

PlayerRecord UnpackPlayerRecord(std::string_view b) {
  PlayerRecord r;
  // Too short an input gives an empty record instead of a read past its end.
  if (b.size() < kPlayerRecordSize) return r;
  r.number = static_cast<int16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
  r.name_length = static_cast<uint8_t>(b[kNameOffset]);
  std::copy_n(b.begin() + kNameOffset + 1, kNameLength, r.name_bytes.begin());
  r.mrx = GetStats(b, kMrXOffset);
  r.detective = GetStats(b, kDetectiveOffset);
  return r;
}

std::vector<PlayerRecord> ParsePlayerFile(std::string_view data) {
  std::vector<PlayerRecord> records;
  records.reserve(data.size() / kPlayerRecordSize);
  // With 138 bytes, records start at 0 and 67; a third would end at 201, so the last four bytes
  // are left out.
  for (std::size_t at = 0; at + kPlayerRecordSize <= data.size(); at += kPlayerRecordSize)
    records.push_back(UnpackPlayerRecord(data.substr(at, kPlayerRecordSize)));
  return records;
}

std::string SerializePlayerFile(const std::vector<PlayerRecord>& records) {
  std::string out;
  out.reserve(records.size() * kPlayerRecordSize);
  for (const auto& r : records) out += PackPlayerRecord(r);
  return out;
}

}  // namespace players
