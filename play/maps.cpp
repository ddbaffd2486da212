// Regional maps and the map browser.
#include "play/maps.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "play/rules.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

constexpr char kMarker[] = "\xEA";  // Ω

// Towns count from 1 and the mark table from 0, so town 1 reads entry 0. A town of 0 or past the
// table draws nothing, which keeps the index in range.
void PutMarker(doorkit::Door& door, int town) {
  if (town < 1 || town > screens::kTownCount) return;
  const screens::TownMark& mark = screens::kTownMarks[town - 1];
  door.MoveCursor(mark.column, mark.row);
  door.Write(kMarker);
}

}  // namespace

void ShowMap(doorkit::Door& door, const games::Game& game, const std::string& caller_name, int map) {
  door.ShowGraph("karte" + std::to_string(map));
  door.SetBackground(kLightGrey);
  const games::GameSlot& mr_x = game.Slot(1);
  // An empty caller name never counts as Mr. X, even if slot 1 has no name and the two strings
  // would be equal.
  const bool own = !caller_name.empty() && mr_x.name == caller_name;
  if (screens::MapOfTown(mr_x.town) == map && (own || ShownOnMaps(mr_x.move))) {
    door.SetForeground(kMarkerColours[1]);
    PutMarker(door, mr_x.town);
  }
  for (int k = 2; k <= games::kSlots; ++k) {
    if (screens::MapOfTown(game.Slot(k).town) != map) continue;
    door.SetForeground(kMarkerColours[k]);
    PutMarker(door, game.Slot(k).town);
  }
}

void BrowseMaps(doorkit::Door& door, const games::Game& game, const std::string& caller_name) {
  const int slot = game.SlotOf(caller_name);
  if (slot != 0) {
    const int map = screens::MapOfTown(game.Slot(slot).town);
    if (map != 0) ShowMap(door, game, caller_name, map);
  }
  for (;;) {
    const int key = doorkit::UpcaseLetter(static_cast<unsigned char>(
        door.GetKeyFrom("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
    // The comparison is on characters: '1' to '8' become 1 to 8 by subtracting '0', while '0', '9'
    // and the upcased letters fall outside and return.
    if (key < '1' || key > '8') return;
    ShowMap(door, game, caller_name, key - '0');
  }
}

}  // namespace play
