/*
 * Runs one round of the main menu: draws the screen with the game list, waits for a key and hands
 * control to the matching view. MainMenuPass draws and reads, then gives the upper-cased key to
 * MenuAction, which returns when the chosen view is done. The Call carries what outlasts a round,
 * such as the quit flag and the values Limits turns into caps. A NotPlainFile thrown while drawing
 * or acting is caught in MainMenuPass.
 */
#include "frontend/main_menu.h"

#include <algorithm>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/files/paths.h"
#include "doorkit/kit/not_plain_file.h"
#include "games/directory_view.h"
#include "games/start_join_view.h"
#include "play/gamescreen.h"
#include "players/best_lists_view.h"
#include "players/player_lists_view.h"
#include "screens/fields.h"
#include "utilities/league/league_view.h"

namespace frontend {

using namespace doorkit::colours;

using doorkit::operator""_cp;

void HelpSequence(doorkit::Door& door) {
  constexpr const screens::Field& kExample = screens::ScreenField("help", "example");
  door.ShowGraph("help");
  door.MoveCursor(kExample.column, kExample.row);
  door.Write("Als Beispiel jetzt KARTE 8 - Bayern");
  door.Pause(3000);
  door.ShowGraph("karte8");
  door.WaitKey();
  for (const char* page : {"onhelp1", "onhelp2", "onhelp3", "onhelp4", "onhelp5"}) {
    door.ShowGraph(page);
    door.WaitKey();
  }
}

namespace {

// A limit below 0 refuses every start or join, as 0 does, and is shown as
// what it allows: "Du darfst nur 0 Spiele starten !", never "-1 Spiele".
games::Limits Limits(const Call& call) {
  games::Limits limits;
  limits.max_games = std::max(0, static_cast<int>(call.max_games));
  limits.max_init = std::max(0, doorkit::NumberFromText(call.config.maxinit));
  limits.max_games_player = std::max(0, doorkit::NumberFromText(call.config.maxgamesplayer));
  return limits;
}

}  // namespace

void MainMenuPass(doorkit::Door& door, Call& call, std::optional<doorkit::DirectoryListingScope>* start_reads) {
  // What was read may change while the caller thinks: never kept over a key.
  struct EndStartReads {
    std::optional<doorkit::DirectoryListingScope>* reads;
    void operator()() const {
      // Empties the caller's optional but leaves the pointer alone, so the second run from the
      // destructor finds nothing to do.
      if (reads != nullptr) reads->reset();
    }
    // Covers the path where drawing throws before the explicit call below; the handler then waits
    // for a key with the reads already ended.
    ~EndStartReads() { (*this)(); }
  } end_start_reads{start_reads};
  try {
    door.ShowGraph("main");
    {
      // Lives only for this block, so it is gone before the key wait.
      doorkit::DirectoryListingScope read_once;
      games::DrawGameList(door, call.caller_name);
    }
    end_start_reads();
    if (call.league) league::ShowLeagueKey(door);
    // Both cases are accepted and folded, so 's' and 'S' both reach case 'S'. L is taken only in a
    // league call.
    const int key = doorkit::UpcaseLetter(
        static_cast<unsigned char>(door.GetKeyFrom(call.league ? "sSaAdDuUrRnNmMwWhHqQlL" : "sSaAdDuUrRnNmMwWhHqQ")));
    MenuAction(door, call, key);
  } catch (const doorkit::NotPlainFile& refused) {
    // Whatever the key was for ends here, untouched; the menu comes back.
    constexpr const screens::Field& kMessage = screens::ScreenField("main", "message");
    door.MoveCursor(kMessage.column, kMessage.row);
    door.SetBackground(kLightGrey);
    door.SetForeground(kRed);
    doorkit::ReportNotPlainFile(door, refused);
    // Holds the message until a key, since the next pass draws the main screen over it.
    door.WaitKey();
  }
}

void MenuAction(doorkit::Door& door, Call& call, int key) {
  switch (key) {
    case 'S':
      door.ShowGraph("sysnote");
      door.WaitKey();
      break;
    case 'A':
      players::ShowBestLists(door);
      break;
    case 'D':
      players::ShowDetList(door, call.player);
      break;
    case 'U':
      players::ShowMysList(door, call.player);
      break;
    case 'R':
      door.RepaintScreen();
      break;
    case 'N':
      games::StartGame(door, call.caller_name, Limits(call));
      break;
    case 'M':
      games::JoinGame(door, call.caller_name, Limits(call));
      break;
    case 'W':
      // Without a game the menu simply returns; otherwise `game` stays alive until GameScreen is
      // done.
      if (auto game = games::AskAndOpenGame(door)) play::GameScreen(door, call.caller_name, game->number());
      break;
    case 'H':
      HelpSequence(door);
      break;
    case 'Q':
      // Only sets the flag; whoever loops over the passes has to test it.
      call.quit = true;
      break;
    case 'L':
      // Checked again because MenuAction can be called directly with any key.
      if (call.league) league::ShowLeague(door);
      break;
  }
}

}  // namespace frontend
