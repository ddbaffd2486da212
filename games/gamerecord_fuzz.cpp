// Feeds arbitrary bytes to the game-record reader: any length, short,
// partial or more than six records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "games/gamerecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  games::Game game;
  games::ParseGameRecord(bytes, game);
  // What is wrong with it is said exactly when something is.
  const games::RecordDamage damage = games::DamageOf(bytes);
  const bool sound = damage.slots >= 1 && damage.slots <= games::kSlots && damage.stray_bytes == 0 &&
                     damage.misnumbered == 0 && damage.long_name == 0;
  if (sound == game.damaged || games::DamageText(bytes).empty() != sound) __builtin_trap();
  if (game.player_count < 0 || game.player_count > games::kSlots) __builtin_trap();
  for (int k = 1; k <= games::kSlots; ++k) {
    const games::GameSlot& slot = game.Slot(k);
    if (slot.name.size() > games::kNameLength) __builtin_trap();
    if (k > game.player_count && !slot.name.empty()) __builtin_trap();
    auto packed = games::PackSlot(slot);
    if (!(games::UnpackSlot(packed.data()) == slot)) __builtin_trap();
  }
  std::string rewritten = games::RescoredRecordBytes(game);
  if (rewritten.size() != games::kSlots * games::kSlotSize) __builtin_trap();
  game.SlotOf("Mr X");
  return 0;
}
