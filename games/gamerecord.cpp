// The game record GAMEnnnn.DAT and the travel record GAMEnnnn.TIM.
//
// GameSlot, 34 bytes, packed, little-endian:
//   0   1  slot number (1 Mr. X, 2-6 detectives in joining order)
//   1   1  name length (0-24)
//   2  24  name characters, CP437 (bytes behind the length are undefined;
//          written as 0)
//   26  1  move number, signed (26 in every slot once the game is over)
//   27  1  town number (1-189)
//   28  4  tickets: plane, train, bus, ship
//   32  2  score, signed
// The game record is nothing but slots: record k is slot k + 1, and the
// number of players is the file size divided by 34.
//
// The travel record is text: a new game's holds one blank and no line end;
// every move of Mr. X appends nine lines (move number, ticket word, town,
// day, month, year, hour, minute, day of the week), so the first block's
// first line reads " 1".
#include "games/gamerecord.h"

#include <algorithm>

#include <cerrno>

#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "games/journal.h"
#include "games/textfile.h"

namespace games {

// The array starts zeroed, which is what fills the name field behind the length. Names longer than
// 24 characters are cut, and the length byte holds the cut length, so a packed slot never fails
// the name check of IsWholeGameRecord.
std::array<uint8_t, kSlotSize> PackSlot(const GameSlot& slot) {
  std::array<uint8_t, kSlotSize> b{};
  b[kSlotNumberAt] = slot.slot;
  std::size_t len = std::min<std::size_t>(slot.name.size(), kNameLength);
  b[kSlotNameLengthAt] = static_cast<uint8_t>(len);
  for (std::size_t i = 0; i < len; ++i) b[kSlotNameAt + i] = static_cast<uint8_t>(slot.name[i]);
  b[kSlotMoveAt] = static_cast<uint8_t>(slot.move);
  b[kSlotTownAt] = slot.town;
  for (std::size_t k = 0; k < screens::kTicketKinds; ++k) b[kSlotTicketsAt + k] = slot.tickets[k];
  // Going through uint16_t keeps the two's complement bits for the split into bytes: a score of -2
  // becomes 0xFFFE and is stored as FE FF.
  auto score = static_cast<uint16_t>(slot.score);
  b[kSlotScoreAt] = static_cast<uint8_t>(score & 0xFF);
  b[kSlotScoreAt + 1] = static_cast<uint8_t>(score >> 8);
  return b;
}

// `b` must point at kSlotSize readable bytes; nothing here can check that. The fields are taken as
// they are, so judging the record is left to IsWholeGameRecord.
GameSlot UnpackSlot(const uint8_t* b) {
  GameSlot slot;
  slot.slot = b[kSlotNumberAt];
  // A damaged record can claim up to 255 characters; without the limit the name would run on into
  // the following fields and beyond the slot.
  std::size_t len = std::min<std::size_t>(b[kSlotNameLengthAt], kNameLength);
  slot.name.assign(reinterpret_cast<const char*>(b + kSlotNameAt), len);
  slot.move = static_cast<int8_t>(b[kSlotMoveAt]);
  slot.town = b[kSlotTownAt];
  for (std::size_t k = 0; k < screens::kTicketKinds; ++k) slot.tickets[k] = b[kSlotTicketsAt + k];
  slot.score = static_cast<int16_t>(static_cast<uint16_t>(b[kSlotScoreAt] | (b[kSlotScoreAt + 1] << 8)));
  return slot;
}

// Mr. X gains 100 per move, a detective loses 50 per move from 1250, and both add their tickets.
// With move 10 and tickets 1, 2, 3, 4 the tickets give 20 + 20 + 15 + 120 = 175, so Mr. X has 1175
// and a detective 925. From byte-sized fields the largest result is 100 * 127 + 65 * 255 = 29275,
// which fits int16_t.
int16_t SlotScore(int slot_number, const GameSlot& slot) {
  int tickets = 20 * slot.tickets[0] + 10 * slot.tickets[1] + 5 * slot.tickets[2] + 30 * slot.tickets[3];
  int score = slot_number == 1 ? 100 * slot.move + tickets : 1250 - 50 * slot.move + tickets;
  return static_cast<int16_t>(score);
}

GameFiles FilesOf(int number) {
  GameFiles files;
  files.number = number;
  // Pads to four digits for numbers 0 to 99: 7 gives "0007", 42 gives "0042". NumberOf in
  // games/directory.cpp compares the digits of a file name with this result.
  files.digits = (number < 10 ? "000" : "00") + std::to_string(number);
  std::string base = "GAME" + files.digits;
  files.dat = base + ".DAT";
  files.log = base + ".LOG";
  files.msg = base + ".MSG";
  files.tim = base + ".TIM";
  return files;
}

int Game::SlotOf(std::string_view name) const {
  // Unused slots have empty names after Clear, so an empty caller name would otherwise match one
  // of them.
  if (name.empty()) return 0;
  // Searching downwards means that a name found in several slots yields the highest one.
  for (int k = kSlots; k >= 1; --k)
    if (Slot(k).name == name) return k;
  return 0;
}

void Clear(Game& game) {
  for (GameSlot& slot : game.slots) {
    // The slot number survives the reset because PackSlot writes it out and IsWholeGameRecord
    // compares it with the slot's position. The game's file names are not touched either.
    uint8_t number = slot.slot;
    slot = GameSlot{};
    slot.slot = number;
  }
  game.player_count = 0;
  game.damaged = false;
}

// Accepts one to six complete slots, 34 to 204 bytes, numbered 1 upwards without a gap. Moves,
// towns, tickets and scores are not looked at, so a whole record may still hold odd values there.
bool IsWholeGameRecord(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % kSlotSize != 0 || bytes.size() > kSlots * kSlotSize) return false;
  for (std::size_t k = 0; k < bytes.size() / kSlotSize; ++k) {
    const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data()) + k * kSlotSize;
    if (slot[kSlotNumberAt] != k + 1 || slot[kSlotNameLengthAt] > kNameLength) return false;
  }
  return true;
}

// Describes what IsWholeGameRecord objects to. For the slot number and the name length it keeps
// the first offending slot, counted from 1, with 0 meaning none. 70 bytes give 2 slots and 2 stray
// bytes.
RecordDamage DamageOf(std::string_view bytes) {
  RecordDamage damage;
  damage.slots = bytes.size() / kSlotSize;
  damage.stray_bytes = bytes.size() % kSlotSize;
  // Looks into six slots at most, while `damage.slots` keeps the full count for DamageText.
  for (std::size_t k = 0; k < std::min<std::size_t>(damage.slots, kSlots); ++k) {
    const auto* slot = reinterpret_cast<const uint8_t*>(bytes.data()) + k * kSlotSize;
    if (damage.misnumbered == 0 && slot[0] != k + 1) damage.misnumbered = static_cast<int>(k + 1);
    if (damage.long_name == 0 && slot[1] > kNameLength) damage.long_name = static_cast<int>(k + 1);
  }
  return damage;
}

// The text is empty for a whole record. Several kinds of damage are joined with commas: ten bytes
// give "no slot, 10 stray bytes".
std::string DamageText(std::string_view bytes) {
  const RecordDamage damage = DamageOf(bytes);
  std::vector<std::string> parts;
  if (damage.slots == 0) parts.push_back("no slot");
  if (damage.slots > static_cast<std::size_t>(kSlots)) parts.push_back(std::to_string(damage.slots) + " slots");
  if (damage.stray_bytes > 0) parts.push_back(std::to_string(damage.stray_bytes) + " stray bytes");
  if (damage.misnumbered > 0) {
    // `misnumbered` counts from 1, so slot 3 has its number at byte 2 * 34 = 68. The byte exists,
    // since DamageOf only visits complete slots.
    const auto number = static_cast<unsigned char>(bytes[static_cast<std::size_t>(damage.misnumbered - 1) * kSlotSize]);
    parts.push_back("slot " + std::to_string(damage.misnumbered) + " numbered " + std::to_string(number));
  }
  if (damage.long_name > 0) parts.push_back("slot " + std::to_string(damage.long_name) + "'s name too long");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Fills the game even from a damaged record, as far as complete slots go, so callers must look at
// `damaged` before using the contents. Clear has to come first: it resets that flag and empties
// the slots a shorter record does not reach.
void ParseGameRecord(std::string_view bytes, Game& game) {
  Clear(game);
  game.damaged = !IsWholeGameRecord(bytes);
  // Drops stray bytes and anything beyond the sixth slot: 250 bytes hold 7 complete slots, of
  // which 6 are read.
  std::size_t records = std::min<std::size_t>(bytes.size() / kSlotSize, kSlots);
  for (std::size_t k = 0; k < records; ++k)
    game.slots[k] = UnpackSlot(reinterpret_cast<const uint8_t*>(bytes.data()) + k * kSlotSize);
  game.player_count = static_cast<int>(records);
}

// Also updates the scores in `game` itself, so memory and the returned bytes agree. All six slots
// are returned whatever the player count.
std::string RescoredRecordBytes(Game& game) {
  for (int k = 1; k <= kSlots; ++k) game.Slot(k).score = SlotScore(k, game.Slot(k));
  return SlotBytes(game);
}

// Tells a record that does not exist from one that cannot be read at the moment. OpenGame chooses
// its message by this, and CountListed its `unreadable` count.
bool IsMissing(int err) { return err == ENOENT || err == ENOTDIR; }

// True means that the bytes were read, not that they are a whole record; check `game.damaged` as
// well. On false the game is left cleared but with its file names set.
bool Load(Game& game, int number, int* err) {
  game.files = FilesOf(number);
  Clear(game);
  int e = 0;
  std::optional<std::string> bytes;
  try {
    bytes = doorkit::ReadSharedFile(game.files.dat, &e);
  } catch (const doorkit::RuntimeError&) {
    e = EIO;  // opened, but the read failed
  }
  // On success the caller's variable is set to 0, which replaces any initial value such as the
  // ENOENT in OpenGame.
  if (err != nullptr) *err = bytes ? 0 : e;
  if (!bytes) return false;
  ParseGameRecord(*bytes, game);
  return true;
}

bool Save(Game& game) {
  std::string bytes = RescoredRecordBytes(game);
  return doorkit::RewriteShared(game.files.dat, bytes);
}

// The result is 6 * 34 = 204 bytes long for any player count. As the file size tells the number of
// players, a record written from it reads back with six.
std::string SlotBytes(const Game& game) {
  std::string out;
  out.reserve(kSlots * kSlotSize);
  for (int k = 1; k <= kSlots; ++k) {
    auto bytes = PackSlot(game.Slot(k));
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}

// Cuts the bytes after the slots in use, so three players give 102 bytes. The clamp keeps a
// negative count from turning into a huge unsigned length.
std::string JoinedSlotBytes(const Game& game) {
  return SlotBytes(game).substr(0, kSlotSize * static_cast<std::size_t>(std::clamp(game.player_count, 0, kSlots)));
}

LockedGame::LockedGame(doorkit::LockedFile file, Game game, std::string bytes)
    : file_(std::make_unique<doorkit::LockedFile>(std::move(file))), game_(std::move(game)), bytes_(std::move(bytes)) {}

// Takes the lock first, then completes a pending step, and only then reads, so the parsed game
// includes whatever that step changed in the record. A missing record is not created. A damaged
// one is still returned, with `damaged` set in its game.
std::optional<LockedGame> LockedGame::Open(int number, int* err) {
  Game game;
  game.files = FilesOf(number);
  auto file = doorkit::LockedFile::Open(game.files.dat, doorkit::LockedFile::Create::kNo, err);
  if (!file) return std::nullopt;
  std::string completed = CompletePendingStep(*file, game.files);
  std::string bytes = file->ReadAll();
  ParseGameRecord(bytes, game);
  // The bytes can be moved away here because parsing has copied the names out of them.
  LockedGame held(std::move(*file), std::move(game), std::move(bytes));
  held.completed_step_ = std::move(completed);
  return held;
}

void LockedGame::Save() { Rewrite(RescoredRecordBytes(game_)); }

// Unlike Save, leaves the scores as they stand in memory; both write all six slots.
void LockedGame::SaveAsIs() { Rewrite(SlotBytes(game_)); }

void LockedGame::Rewrite(std::string_view bytes) {
  file_->Rewrite(bytes);
  // Set after the file is written, so bytes_ keeps the former contents if the rewrite throws.
  bytes_ = std::string(bytes);
}

// These words are written to the travel record by TravelBlockText, so changing one changes the
// contents of the file.
std::string_view TicketWord(screens::TicketKind kind) {
  switch (kind) {
    case screens::TicketKind::kPlane: return "FLUG";
    case screens::TicketKind::kTrain: return "BAHN";
    case screens::TicketKind::kBus: return "BUS";
    case screens::TicketKind::kShip: return "BONUS";
  }
  return "";
}

// Nine lines make a block, and a shorter rest still becomes a block whose remaining lines are
// empty: 20 lines give three blocks, the last with two lines filled. Callers must therefore expect
// empty fields.
std::vector<TravelBlock> ParseTravelRecord(std::string_view text) {
  std::vector<std::string> lines = SplitTextLines(text, 255);
  std::vector<TravelBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); i += 9) {
    TravelBlock block;
    for (std::size_t j = 0; j < 9 && i + j < lines.size(); ++j) block[j] = std::move(lines[i + j]);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// nullopt stands for a file that could not be had, as opposed to a record with few or no blocks.
std::optional<std::vector<TravelBlock>> ReadTravelRecord(const GameFiles& files) {
  auto text = doorkit::ReadSharedFile(files.tim);
  if (!text) return std::nullopt;
  return ParseTravelRecord(*text);
}

// Must produce exactly nine lines, the step by which ParseTravelRecord divides the text; one more
// or less would shift every later block. Move 3 by bus to town 42 begins "3", "BUS", "42",
// followed by six date and time numbers without leading zeros.
std::string TravelBlockText(int move, screens::TicketKind ticket, int town, const doorkit::DateTime& when) {
  std::string out;
  auto line = [&out](std::string_view s) {
    out += s;
    out += "\r\n";
  };
  line(std::to_string(move));
  line(TicketWord(ticket));
  line(std::to_string(town));
  for (int v : {when.day, when.month, when.year, when.hour, when.minute, when.weekday}) line(std::to_string(v));
  return out;
}

// Returns false when the file cannot be opened, and does not create a missing one.
bool AppendTravelRecord(const GameFiles& files, int move, screens::TicketKind ticket, int town,
                        const doorkit::DateTime& when) {
  auto locked = doorkit::LockedFile::Open(files.tim, doorkit::LockedFile::Create::kNo);
  if (!locked) return false;
  locked->Append(TravelBlockText(move, ticket, town, when));
  return true;
}

}  // namespace games
