// The game screen: the players of the game and the views of its logbook and
// message book. Every pass reloads the game, so moves made meanwhile by
// other callers show.
#include "play/gamescreen.h"

#include "doorkit/cp437.h"
#include "doorkit/door.h"
#include "games/directory.h"
#include "play/logbook_view.h"
#include "screens/fields.h"

namespace play {
namespace {

constexpr const screens::Field& kNames = screens::ScreenField("gamer1", "names");
static_assert(kNames.height == games::kSlots);

void DrawPlayers(doorkit::Door& door, const games::Game& game) {
  door.SetBackground(7);
  for (int k = 1; k <= games::kSlots; ++k) {
    door.MoveCursor(kNames.column, kNames.row + k - 1);
    door.SetForeground(kPlayerColours[k]);
    door.WriteData(game.Slot(k).name);
  }
}

}  // namespace

void GameScreen(doorkit::Door& door, const std::string& caller_name, int game_number) {
  for (;;) {
    std::optional<games::Game> opened = games::OpenGame(door, game_number);
    games::Game game;
    if (opened) {
      game = std::move(*opened);
    } else {
      game.files = games::FilesOf(game_number);
    }
    door.ShowGraph("gamer1");
    DrawPlayers(door, game);
    int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("fFlLsSqQ")));
    switch (key) {
      case 'F':
        ReadLogbook(door, game);
        door.WaitKey();
        break;
      case 'L':
        ReadMessageBook(door, game, caller_name);
        door.WaitKey();
        break;
      case 'S':
        WriteMessage(door, game, caller_name);
        break;
      case 'Q':
        return;
    }
  }
}

}  // namespace play
