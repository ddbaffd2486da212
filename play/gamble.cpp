// The gamble as the caller sees it. StoreGamble has decided everything
// before the first reel turns; the reels only show it.
#include "play/gamble.h"

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "play/store.h"
#include "play/tell.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;

// The first reel and the first stop button fix the position of the other four; Placeholders and
// Spin add reel * kReelStep, with reels counted from 0.
constexpr const screens::Field& kReel1 = screens::ScreenField("gambler", "reel1");
constexpr const screens::Field& kStop1 = screens::ScreenField("gambler", "stop1");
constexpr const screens::Field& kWin = screens::ScreenField("gambler", "win");
constexpr const screens::Field& kChecking = screens::ScreenField("gambler", "checking");
constexpr const screens::Field& kMessage = screens::ScreenField("gambler", "message");
constexpr int kReels = 5;
constexpr int kReelStep = screens::ScreenField("gambler", "reel2").column - kReel1.column;  // 9 columns
// The fifth reel and the fifth button must lie four steps right of the first, 36 columns at a step
// of 9. A picture with uneven spacing stops the build here instead of putting digits beside their
// reels.
static_assert(screens::ScreenField("gambler", "reel5").column == kReel1.column + 4 * kReelStep);
static_assert(screens::ScreenField("gambler", "stop5").column == kStop1.column + 4 * kReelStep);
// The prizes are told from column 25, Mr. X's question from the field's start.
constexpr int kPrizeColumn = 25;

// Indexed by digit, then by row from the top. _cp turns the literals into CP437, where a block
// character is one byte, so each string is four bytes for four cells.
constexpr std::string_view kGlyphs[10][3] = {
    {"▄▄▄▄"_cp, "█  █"_cp, "█▄▄█"_cp}, {" ▄▄ "_cp, "  █ "_cp, " ▄█▄"_cp}, {"▄▄▄▄"_cp, "▄▄▄█"_cp, "█▄▄▄"_cp},
    {"▄▄▄▄"_cp, " ▄▄█"_cp, "▄▄▄█"_cp}, {"▄  ▄"_cp, "█▄▄█"_cp, "   █"_cp}, {"▄▄▄▄"_cp, "█▄▄▄"_cp, "▄▄▄█"_cp},
    {"▄▄▄▄"_cp, "█▄▄▄"_cp, "█▄▄█"_cp}, {"▄▄▄▄"_cp, "   █"_cp, "   █"_cp}, {"▄▄▄▄"_cp, "█▄▄█"_cp, "█▄▄█"_cp},
    {"▄▄▄▄"_cp, "█▄▄█"_cp, "▄▄▄█"_cp},
};

// "GEWINN !" for the win animation: each letter five rows of "▀" and
// blanks, in its own colour (an attribute on black).
struct Letter {
  int colour;
  std::string_view rows[5];
};
// The letters differ in width (3 to 5 cells), but the five rows of one letter are equally long. A
// shorter row would shift the letters behind it on that line.
const Letter kWinLetters[] = {
    {12, {" ▀▀▀ "_cp, "▀    "_cp, "▀  ▀▀"_cp, "▀   ▀"_cp, " ▀▀▀ "_cp}},
    {14, {"▀▀▀▀"_cp, "▀   "_cp, "▀▀▀ "_cp, "▀   "_cp, "▀▀▀▀"_cp}},
    {10, {"▀   ▀"_cp, "▀   ▀"_cp, "▀ ▀ ▀"_cp, "▀▀ ▀▀"_cp, "▀   ▀"_cp}},
    {11, {"▀▀▀"_cp, " ▀ "_cp, " ▀ "_cp, " ▀ "_cp, "▀▀▀"_cp}},
    {9, {"▀   ▀"_cp, "▀▀  ▀"_cp, "▀ ▀ ▀"_cp, "▀  ▀▀"_cp, "▀   ▀"_cp}},
    {13, {"▀   ▀"_cp, "▀▀  ▀"_cp, "▀ ▀ ▀"_cp, "▀  ▀▀"_cp, "▀   ▀"_cp}},
    {15, {"  ▀"_cp, "  ▀"_cp, "  ▀"_cp, "   "_cp, "  ▀"_cp}},
};

/// One line of the win animation in display codes: twelve blanks, a
/// sparkle, the letters' row, a sparkle.
std::string WinLine(int row) {
  // Even and odd rows swap the two halves of the sparkle, which gives a zigzag down both sides.
  const std::string_view sparkle = row % 2 == 0 ? "▄▀"_cp : "▀▄"_cp;
  std::string line = "`D32,12:`A14:";
  line += sparkle;
  line += ' ';
  for (const Letter& letter : kWinLetters) {
    line += "`A" + std::to_string(letter.colour) + ":";
    // There is no range check: row must be 0 to 4.
    line += letter.rows[row];
    line += ' ';
  }
  // The last letter left its own colour in force, so the sparkle's is set again.
  line += "`A14:";
  line += sparkle;
  return line;
}

void WinAnimation(doorkit::Door& door) {
  door.MoveCursor(kWin.column, kWin.row);
  // The cursor is placed once and WriteLn leads to the next row. kWin.height must not exceed the
  // five rows a letter has.
  for (int row = 0; row < kWin.height; ++row) {
    if (row > 0) door.SetBackground(kBlack);
    door.WriteLn(WinLine(row));
  }
}

void Placeholders(doorkit::Door& door) {
  for (int reel = 0; reel < kReels; ++reel) {
    const int column = kReel1.column + reel * kReelStep;
    // A reel row is two cells of blinking blue on red, then two of red on blue. While the full
    // blocks blink off, the background shows, so the halves seem to trade colours.
    for (int row = kReel1.row; row <= screens::LastRow(kReel1); ++row) {
      door.MoveCursor(column, row);
      door.SetForeground(Blinking(kBlue));
      door.SetBackground(kRed);
      door.Write("██"_cp);
      door.SetForeground(Blinking(kRed));
      door.SetBackground(kBlue);
      door.Write("██"_cp);
    }
  }
}

// Draws the stop button, waits for a key, wipes the button and puts the digit over the
// placeholder. The digit comes in ready-made, so the moment of the key press has no influence on
// it.
void Spin(doorkit::Door& door, int reel, int digit) {
  const int stop = kStop1.column + reel * kReelStep;
  door.MoveCursor(stop, kStop1.row);
  door.SetBackground(kRed);
  door.SetForeground(kLightRed);
  door.Write("<");
  door.SetForeground(Blinking(kLightRed));
  door.Write("S");
  door.SetForeground(kLightRed);
  door.Write(">top");
  door.WaitKey();
  door.MoveCursor(stop, kStop1.row);
  door.SetForeground(kLightGrey);
  door.SetBackground(kLightGrey);
  // Light grey on light grey wipes the button across its full width.
  door.WriteRun(' ', kStop1.width);
  door.SetForeground(kYellow);
  door.SetBackground(kBlack);
  for (int row = 0; row < 3; ++row) {
    door.MoveCursor(kReel1.column + reel * kReelStep, kReel1.row + row);
    door.Write(DigitGlyphRow(digit, row));
  }
}

std::string_view PrizeText(Prize prize) {
  // There is no default: a value outside the five falls through to the empty text below. The text
  // for kPosition ends open, and Gamble writes the town behind it.
  switch (prize) {
    case Prize::kPosition: return "Der Standort des Unbekannten ist Ort Nr.";
    case Prize::kShip: return "Du gewinnst ein Schiffticket";
    case Prize::kPlane: return "Du gewinnst ein Flugticket";
    case Prize::kTrain: return "Du gewinnst ein Bahnticket";
    case Prize::kNothing: return "Du gewinnst leider nur ein Busticket";
  }
  return "";
}

void Tell(doorkit::Door& door, int column, std::string_view text) {
  // Sets no background, so the text stands on whichever one was last in force.
  door.MoveCursor(column, kMessage.row);
  door.SetForeground(kYellow);
  door.Write(text);
}

}  // namespace

// Unchecked lookup: digit must be 0 to 9 and row 0 to 2.
std::string_view DigitGlyphRow(int digit, int row) { return kGlyphs[digit][row]; }

void Gamble(doorkit::Door& door, const games::Game& game, int slot, const std::string& caller_name) {
  door.ClearScreen();
  door.ShowGraph("gambler");
  // Leaving here comes before StoreGamble, so nothing has been staked or stored yet.
  if (doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("qQbB"))) == 'Q') return;

  // From here on the outcome is fixed. A call that ends during the reels loses the show, not the
  // result.
  const GambleResult gamble = StoreGamble(game.number(), slot, caller_name, door.random());
  // Each kind but kPlayed returns from within the switch, so the reels below run for a stored
  // gamble alone.
  switch (gamble.kind) {
    case GambleResult::Kind::kMrX:
      Tell(door, kMessage.column, "Was willst du denn hier ?? --NOCH-- mehr Tickets ??");
      door.WaitKey();
      return;
    case GambleResult::Kind::kNoBusTicket:
      Tell(door, kPrizeColumn, "Du hast keine Bustickets mehr");
      door.WaitKey();
      return;
    case GambleResult::Kind::kOnce:
      door.ClearScreen();
      door.WriteLn("Einmal ist genug :-((");
      door.Pause(2000);
      return;
    case GambleResult::Kind::kNoLogbook:
      // Without the logbook the once-only rule cannot hold: no gamble.
      door.Log("Game " + std::to_string(game.number()) + ": no gamble, the logbook cannot be opened");
      Tell(door, kPrizeColumn, "Fahrtenbuch nicht gefunden !  Informiere Sysop");
      door.WaitKey();
      return;
    case GambleResult::Kind::kRefused: {
      // TellNotStored takes a StepResult, so the refusal is repacked into one. Its game is the
      // copy the caller of Gamble passed in, not a fresh load.
      StepResult refused;
      refused.outcome = Outcome::kRefused;
      refused.turn = gamble.turn;
      refused.game = game;
      return TellNotStored(door, refused, game.number());
    }
    case GambleResult::Kind::kNotSaved:
      door.ShowGraph("rbuero");
      return TellNotSaved(door, game.number(), gamble.failure);
    case GambleResult::Kind::kPlayed:
      break;
  }

  Placeholders(door);
  // The reels stop from left to right, with one key press for each.
  for (int reel = 0; reel < kReels; ++reel) Spin(door, reel, gamble.digits[static_cast<std::size_t>(reel)]);
  door.MoveCursor(kChecking.column, kChecking.row);
  door.SetForeground(Blinking(kWhite));
  door.Write("CHECKING");
  door.Pause(2000);
  // The bus ticket of kNothing counts as no win and gets no animation.
  if (gamble.prize != Prize::kNothing) WinAnimation(door);
  Tell(door, kPrizeColumn, PrizeText(gamble.prize));
  // Tell leaves the cursor behind "Ort Nr.", so the town follows there directly.
  if (gamble.prize == Prize::kPosition) door.Write(gamble.mr_x_town);
  door.WaitKey();
}

}  // namespace play
