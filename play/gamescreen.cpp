// The game screen: the players of the game and the views of its logbook and
// message book. Every pass reloads the game, so moves made meanwhile by
// other callers show.
#include "play/gamescreen.h"

#include "doorkit/cp437.h"
#include "doorkit/data_refusal.h"
#include "doorkit/door.h"
#include "games/directory.h"
#include "play/logbook_view.h"
#include "screens/fields.h"

namespace play {
namespace {

constexpr const screens::Field& kNames = screens::ScreenField("gamer1", "names");
constexpr const screens::Field& kMessage = screens::ScreenField("gamer1", "message");
static_assert(kNames.height == games::kSlots);

void DrawPlayers(doorkit::Door& door, const games::Game& game) {
  door.SetBackground(7);
  for (int k = 1; k <= games::kSlots; ++k) {
    door.MoveCursor(kNames.column, kNames.row + k - 1);
    door.SetForeground(kPlayerColours[k]);
    door.WriteData(game.Slot(k).name);
  }
}

/// One pass of the game screen; false when the caller leaves it.
bool GameScreenPass(doorkit::Door& door, const std::string& caller_name, int game_number) {
  // A game that is gone or damaged since the last pass has nothing to show.
  std::optional<games::Game> opened = games::OpenGame(door, game_number);
  if (!opened) return false;
  const games::Game& game = *opened;
  door.ShowGraph("gamer1");
  DrawPlayers(door, game);
  int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("fFlLsSqQ")));
  switch (key) {
    case 'F':
      if (ReadLogbook(door, game) == Reading::kToTheEnd) door.WaitKey();
      break;
    case 'L':
      if (ReadMessageBook(door, game, caller_name) == Reading::kToTheEnd) door.WaitKey();
      break;
    case 'S':
      WriteMessage(door, game, caller_name);
      break;
    case 'Q':
      return false;
  }
  return true;
}

}  // namespace

void GameScreen(doorkit::Door& door, const std::string& caller_name, int game_number) {
  try {
    while (GameScreenPass(door, caller_name, game_number)) {
    }
  } catch (const doorkit::NotPlainFile& refused) {
    // The game's files are not what they should be: back to the menu.
    door.MoveCursor(kMessage.column, kMessage.row);
    door.SetForeground(14);
    door.SetBackground(14);
    doorkit::ReportNotPlainFile(door, refused);
    door.WaitKey();
  }
}

}  // namespace play
