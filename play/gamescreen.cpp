// The game screen: the players, where they stand (Mr. X by the reveal
// rule), the caller's tickets and destinations, the time of Mr. X's last
// move, and one key per view or for the caller's turn. Every pass and
// every turn reload the game, so moves made meanwhile by other callers
// show.
#include "play/gamescreen.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/numbers.h"
#include "games/directory.h"
#include "games/directory_view.h"
#include "play/game_end.h"
#include "play/logbook_view.h"
#include "play/maps.h"
#include "play/rules.h"
#include "play/tell.h"
#include "play/travel.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

using screens::ScreenField;

// The positions are looked up at compile time. Drawing code adds a slot or ticket kind to a
// field's first row, so a field's height has to match the number of rows written.
constexpr const screens::Field& kMove = ScreenField("gamer1", "move");
constexpr const screens::Field& kNames = ScreenField("gamer1", "names");
constexpr const screens::Field& kTownNumbers = ScreenField("gamer1", "townnumbers");
constexpr const screens::Field& kTownNames = ScreenField("gamer1", "townnames");
constexpr const screens::Field& kTickets = ScreenField("gamer1", "tickets");
constexpr const screens::Field& kMessage = ScreenField("gamer1", "message");
// One field per destination column; the ticket kind selects the row within it.
constexpr const screens::Field* kDestinations[] = {
    &ScreenField("gamer1", "dest1"), &ScreenField("gamer1", "dest2"), &ScreenField("gamer1", "dest3"),
    &ScreenField("gamer1", "dest4"), &ScreenField("gamer1", "dest5")};
constexpr const screens::Field* kWhen[] = {&ScreenField("gamer1", "day"), &ScreenField("gamer1", "month"),
                                           &ScreenField("gamer1", "year"), &ScreenField("gamer1", "hour"),
                                           &ScreenField("gamer1", "minute")};
// DrawTown and DrawGame write slot k on row k - 1 of these fields, and ticket kind 0 on the first
// ticket row. A field of another height would let them write outside it or leave rows unused.
static_assert(kNames.height == games::kSlots && kTownNumbers.height == games::kSlots);
static_assert(kTickets.height == screens::kTicketKinds);

// The keys of the game screen: § is CP437 byte 21.
constexpr std::string_view kKeys = "kK12345678!\"\x15$%&/(nNlLsSpPoOfFqQrRzZ";
// The position in this string is the atlas number less one, so the order matters. All eight
// characters must also be in kKeys, or the key would not be accepted.
constexpr std::string_view kShiftedDigits = "!\"\x15$%&/(";

/// Text from a file at column, row, cut to `width` and unable to act as codes.
void WriteCut(doorkit::Door& door, int column, int row, int width, std::string_view text) {
  door.MoveCursor(column, row);
  // The cut counts bytes, which equals cells in CP437. A shorter text is not padded, so whatever
  // stood behind it on the screen stays.
  door.WriteData(text.substr(0, static_cast<std::size_t>(width)));
}
void WriteField(doorkit::Door& door, const screens::Field& field, std::string_view text) {
  WriteCut(door, field.column, field.row, field.width, text);
}

/// Sets the colour of a ticket word of the travel record; other words keep the colour.
void TicketColour(doorkit::Door& door, std::string_view word) {
  // The comparison is exact: a word in lower case or with a blank attached matches none of the
  // four and leaves the colour as it was.
  if (word == "BAHN") door.SetForeground(kLightBlue);
  if (word == "FLUG") door.SetForeground(kLightRed);
  if (word == "BUS") door.SetForeground(kYellow);
  if (word == "BONUS") door.SetForeground(Blinking(kLightGreen));
}

// An unreadable record becomes an empty list, so the tables show their picture without moves.
// DrawLastMoveTime reads the record itself because it has to tell unreadable from empty.
std::vector<games::TravelBlock> TravelBlocks(const games::Game& game) {
  return games::ReadTravelRecord(game.files).value_or(std::vector<games::TravelBlock>{});
}

/// A travel record that cannot be read leaves the five fields empty; one
/// without a move shows 0, 0, nothing, 0, 0.
void DrawLastMoveTime(doorkit::Door& door, const games::Game& game) {
  const std::optional<std::vector<games::TravelBlock>> blocks = games::ReadTravelRecord(game.files);
  if (!blocks) return;
  door.SetBackground(kLightGrey);
  door.SetForeground(kBlue);
  for (std::size_t i = 0; i < std::size(kWhen); ++i) {
    // Entries 3 to 7 of the last block are day, month, year, hour and minute, in the order of
    // kWhen.
    std::string text = blocks->empty() ? std::string() : blocks->back()[3 + i];
    // A "7" becomes "07". An empty text counts as 0 and becomes "0".
    if (i != 2 && doorkit::NumberFromText(text) < 10) text = "0" + text;  // the year stands as it is
    WriteField(door, *kWhen[i], text);
  }
}

// Slots count from 1, so slot 1 stands on the first row. The colours are those the caller of this
// function has set.
void DrawTown(doorkit::Door& door, int slot, int town) {
  door.MoveCursor(kTownNumbers.column, kTownNumbers.row + slot - 1);
  door.Write(town);
  door.MoveCursor(kTownNames.column, kTownNames.row + slot - 1);
  door.Write(screens::TownName(town));
}

// Draws what everyone may see first, then the caller's own tickets, move and destinations. A
// caller_slot of 0 marks a spectator.
void DrawGame(doorkit::Door& door, const games::Game& game, int caller_slot) {
  door.ShowGraph("gamer1");
  DrawLastMoveTime(door, game);
  door.SetBackground(kLightGrey);
  for (int k = 1; k <= games::kSlots; ++k) {
    door.SetForeground(kPlayerColours[k]);
    door.MoveCursor(kNames.column, kNames.row + k - 1);
    // Names go out through WriteData, so that display codes in a player's name have no effect.
    door.WriteData(game.Slot(k).name);
  }
  door.SetForeground(kGreen);
  const games::GameSlot& mr_x = game.Slot(1);
  // Town 0 means no position yet: the row stays blank, without even the question marks.
  if (mr_x.town != 0) {
    // This condition keeps Mr. X's position secret. He sees it himself at all times; the others
    // see it when his move is one that ShownOnGameScreen reveals.
    if (caller_slot == 1 || ShownOnGameScreen(mr_x.move)) {
      DrawTown(door, 1, mr_x.town);
    } else {
      door.MoveCursor(kTownNumbers.column, kTownNumbers.row);
      door.Write("???");
      door.MoveCursor(kTownNames.column, kTownNames.row);
      door.Write("UNBEKANNT !!");
    }
  }
  // Detectives are shown to everyone, whatever the move.
  for (int k = 2; k <= games::kSlots; ++k)
    if (game.Slot(k).town != 0) DrawTown(door, k, game.Slot(k).town);
  // A spectator has no slot to read; Slot(0) must not be reached below.
  if (caller_slot == 0) return;

  const games::GameSlot& own = game.Slot(caller_slot);
  door.SetForeground(kBlue);
  for (int kind = 0; kind < screens::kTicketKinds; ++kind) {
    door.MoveCursor(kTickets.column, kTickets.row + kind);
    door.Write(own.tickets[static_cast<std::size_t>(kind)]);
  }
  door.MoveCursor(kMove.column, kMove.row);
  door.Write(own.move);
  const screens::DestinationBlock block = screens::Destinations(own.town);
  door.SetForeground(kGreen);
  for (int kind = 0; kind < screens::kTicketKinds; ++kind)
    for (int i = 0; i < screens::kMaxDestinations; ++i) {
      // The destination gives the column and the ticket kind the row, so one row lists the towns
      // reachable with one kind.
      door.MoveCursor(kDestinations[i]->column, kDestinations[i]->row + kind);
      door.Write(block.entries[static_cast<std::size_t>(kind)][static_cast<std::size_t>(i)]);
    }
}

// ---- views -----------------------------------------------------------------

void ShowPoints(doorkit::Door& door, const games::Game& game) {
  door.ShowGraph("points");
  door.SetBackground(kLightGrey);
  door.SetForeground(kYellow);
  const screens::Field& number = ScreenField("points", "game");
  const screens::Field& move = ScreenField("points", "move");
  const screens::Field& name = ScreenField("points", "name1");
  const screens::Field& score = ScreenField("points", "score1");
  door.MoveCursor(number.column, number.row);
  door.Write(game.number());
  door.MoveCursor(move.column, move.row);
  door.Write(game.Slot(1).move);
  for (int k = 1; k <= games::kSlots; ++k) {
    // Players stand two rows apart: slot 1 on the field's row, slot 3 four rows below it.
    const int row = name.row + 2 * (k - 1);
    door.SetForeground(kPlayerColours[k]);
    door.MoveCursor(name.column, row);
    door.WriteData(game.Slot(k).name);
    door.MoveCursor(score.column, row);
    door.Write(game.Slot(k).score);
  }
  // Parks the cursor away from the table while GameScreenPass waits for a key.
  door.MoveCursor(79, 23);
}

/// The move of a travel-record block by the text of its first line: " 1"
/// (the first block's, behind the new record's blank) and "2" to "25";
/// 0 for any other text.
int MoveOfText(std::string_view text) {
  // The texts must match exactly. "1" without the blank, " 2" and "02" all give 0, and the tables
  // then treat the block as no move.
  if (text == " 1") return 1;
  for (int move = 2; move <= kLastMove; ++move)
    if (text == std::to_string(move)) return move;
  return 0;
}

// The table for a running game: it gives the ticket of each move but the town only for moves that
// ShownOnMaps reveals. The caller of this function waits for the key.
void ShowMoveTable(doorkit::Door& door, const games::Game& game) {
  door.ShowGraph("gamer2");
  for (const games::TravelBlock& block : TravelBlocks(game)) {
    // Sets the foreground for the ticket word written below. An unknown word takes over the colour
    // left by the block before, which is green after a reveal.
    TicketColour(door, block[1]);
    const int move = MoveOfText(block[0]);
    // The ticket grid has cells for moves 1 to 24; the last move appears among the reveals alone.
    if (move >= 1 && move < kLastMove) {
      door.SetBackground(kBlack);
      const screens::Field& first = ScreenField("gamer2", "move1");
      // Eight moves to a column, columns 15 cells apart and rows 2 apart. Move 10 gives 9 / 8 = 1
      // and 9 % 8 = 1: one column right, two rows down.
      const int column = first.column + 15 * ((move - 1) / 8);
      const int row = first.row + 2 * ((move - 1) % 8);
      WriteCut(door, column, row, first.width, block[1]);
    }
    if (ShownOnMaps(move)) {
      const screens::Field& reveal = ScreenField("gamer2", "reveal3");
      // Moves 3, 8, 13, 18 and 23 give 0 to 4. The last move, 25, would also give 4 and overwrite
      // move 23, so it gets 5 of its own.
      const int index = move == kLastMove ? 5 : (move - 3) / 5;
      door.SetForeground(kGreen);
      door.SetBackground(kLightGrey);
      // A reveal takes two rows, the town's number and below it the name looked up from that
      // number.
      WriteCut(door, reveal.column, reveal.row + 2 * index, reveal.width, block[2]);
      door.MoveCursor(reveal.column, reveal.row + 2 * index + 1);
      door.Write(screens::TownName(doorkit::NumberFromText(block[2])));
    }
  }
  const screens::Field& tickets = ScreenField("gamer2", "mrxtickets");
  door.SetForeground(kBlue);
  door.SetBackground(kLightGrey);
  for (int kind = 0; kind < screens::kTicketKinds; ++kind) {
    door.MoveCursor(tickets.column, tickets.row + kind);
    door.Write(game.Slot(1).tickets[static_cast<std::size_t>(kind)]);
  }
}

// The table for a finished game gives the town of every move it lists, with no reveal rule
// applied, so it must not be shown while the game runs. It waits for a key itself, unlike
// ShowMoveTable.
void ShowEndGameTable(doorkit::Door& door, const games::Game& game) {
  door.ShowGraph("endgame");
  const screens::Field& number = ScreenField("endgame", "game");
  door.MoveCursor(number.column, number.row);
  door.SetForeground(kLightRed);
  door.SetBackground(kLightGrey);
  door.Write(game.number());
  // Both arrays hold ticket, number and name in this order; the loop picks one half and uses the
  // same indexes for either.
  const screens::Field* left[] = {&ScreenField("endgame", "ticket1"), &ScreenField("endgame", "number1"),
                                  &ScreenField("endgame", "name1")};
  const screens::Field* right[] = {&ScreenField("endgame", "ticket13"), &ScreenField("endgame", "number13"),
                                   &ScreenField("endgame", "name13")};
  int row = left[0]->row;
  for (const games::TravelBlock& block : TravelBlocks(game)) {
    const int move = MoveOfText(block[0]);
    // Skipped before the row is advanced, so such a block leaves no gap.
    if (move == 0) continue;
    // Rows are counted by block, not worked out from the move. Moves 1 to 12 run down the left
    // half, and move 13 starts again at the top of the right.
    if (move == 13) row = right[0]->row;
    const screens::Field* const* columns = move <= 12 ? left : right;
    // A travel record with more blocks than moves writes nothing below the table.
    if (row <= screens::LastRow(*columns[0])) {
      TicketColour(door, block[1]);
      door.SetBackground(kBlack);
      WriteCut(door, columns[0]->column, row, columns[0]->width, block[1]);
      door.SetForeground(kGreen);
      door.SetBackground(kLightGrey);
      WriteCut(door, columns[1]->column, row, columns[1]->width, block[2]);
      door.MoveCursor(columns[2]->column, row);
      door.Write(screens::TownName(doorkit::NumberFromText(block[2])));
    }
    // Counts on even when the block was too low to be written, so later blocks stay off the table
    // too, until move 13 resets the row.
    ++row;
  }
  door.WaitKey();
}

// ---- the turn --------------------------------------------------------------

void TakeTurn(doorkit::Door& door, int game_number, const std::string& caller_name) {
  // Loaded afresh, because the copy on the screen may have aged while the caller was choosing a
  // key.
  games::Game game;
  // Returns without a word; the next pass opens the game again and ends the screen if that fails.
  if (!games::Load(game, game_number) || game.damaged) return;
  const int slot = game.SlotOf(caller_name);
  const Turn turn = TurnOf(game, slot);
  // These two are told over the game screen. The remaining cases come after "rbuero" has been
  // shown, which Escape relies on for its offer.
  if (turn == Turn::kFilling || turn == Turn::kOver) return TellTurn(door, game, turn);
  door.ShowGraph("rbuero");
  switch (turn) {
    case Turn::kTravel:
      return TravelMenu(door, game, slot, caller_name);
    case Turn::kEscape:
      return Escape(door, game_number, caller_name);
    default:
      return TellTurn(door, game, turn);
  }
}

/// One pass of the game screen; false when the caller leaves it.
bool GameScreenPass(doorkit::Door& door, const std::string& caller_name, int game_number) {
  // A game that is gone or damaged since the last pass has nothing to show.
  std::optional<games::Game> opened = games::OpenGame(door, game_number);
  if (!opened) return false;
  const games::Game& game = *opened;
  DrawGame(door, game, game.SlotOf(caller_name));
  // Folding to upper case lets one case label serve both forms of a letter; digits and signs stay
  // as they are.
  const int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom(kKeys)));
  if (key >= '1' && key <= '8') {
    ShowMap(door, game, caller_name, key - '0');
    door.WaitKey();
    return true;
  }
  // '%' is at index 4 and shows "atlas5". A key not in the string gives npos and goes on to the
  // switch.
  if (const std::size_t atlas = kShiftedDigits.find(static_cast<char>(key)); atlas != std::string_view::npos) {
    door.ShowGraph("atlas" + std::to_string(atlas + 1));
    door.WaitKey();
    return true;
  }
  switch (key) {
    case 'K':
      BrowseMaps(door, game, caller_name);
      break;
    case 'O':
      door.ShowGraph("atlas0");
      door.WaitKey();
      break;
    case 'N':
      door.ShowGraph("flugplan");
      door.WaitKey();
      break;
    case 'F':
      // A key is awaited only when the reading ran to its end; otherwise the caller goes straight
      // back to the game screen.
      if (ReadLogbook(door, game) == Reading::kToTheEnd) door.WaitKey();
      break;
    case 'L':
      if (ReadMessageBook(door, game, caller_name) == Reading::kToTheEnd) door.WaitKey();
      break;
    case 'S':
      WriteMessage(door, game, caller_name);
      break;
    case 'P':
      ShowPoints(door, game);
      door.WaitKey();
      break;
    case 'R':
      // Hands over the number, not the loaded game, since TakeTurn loads its own copy.
      TakeTurn(door, game_number, caller_name);
      break;
    case 'Z':
      // Over() decides whether the full route may be seen. Exchanging the branches would disclose
      // Mr. X's towns in a running game.
      if (game.Over()) {
        ShowEndGameTable(door, game);
      } else {
        ShowMoveTable(door, game);
        door.WaitKey();
      }
      break;
    case 'Q':
      return false;
  }
  // Leads to another pass, which opens the game again and redraws everything.
  return true;
}

}  // namespace

// Repeats passes until one returns false. Only NotPlainFile is handled here; other exceptions,
// such as the one that ends a call, go on to the caller.
void GameScreen(doorkit::Door& door, const std::string& caller_name, int game_number) {
  try {
    while (GameScreenPass(door, caller_name, game_number)) {
    }
  } catch (const doorkit::NotPlainFile& refused) {
    // The game's files are not what they should be: back to the menu.
    door.MoveCursor(kMessage.column, kMessage.row);
    door.SetForeground(kYellow);
    door.SetBackground(kBrown);  // brown: yellow (14) as a background, its low three bits
    doorkit::ReportNotPlainFile(door, refused);
    door.WaitKey();
  }
}

}  // namespace play
