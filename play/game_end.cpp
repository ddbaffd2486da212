// Escape, surrender and capture as the caller sees them.
#include "play/game_end.h"

#include "doorkit/kit/door.h"
#include "doorkit/terminal/colours.h"
#include "play/tell.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

// Serves the compile-time check in OfferFits; the drawing itself takes its positions from
// kOfferLines.
constexpr const screens::Field& kOffer = screens::ScreenField("rbuero", "offer");
constexpr const screens::Field& kCaught = screens::ScreenField("rbuero", "caught");
// The capture line stands where the travel agency and the animations leave it free.
static_assert(kCaught.row == screens::ScreenField("flugani", "caught").row &&
              kCaught.column == screens::ScreenField("flugani", "caught").column);

struct OfferLine {
  int column, row, colour;
  std::string_view text;
};
// The offer down the right-hand edge of the travel agency, then the call to flee.
constexpr OfferLine kOfferLines[] = {
    {71, 2, 143, "SONDER-"}, {71, 3, 143, "ANGEBOT"},  {71, 4, 15, "        "}, {71, 5, 15, "LAST  "},
    {71, 6, 15, "MINUTE"},   {71, 7, 15, "FLUG   "},   {71, 8, 142, "TAHITI"},  {71, 9, 12, "       "},
    {71, 10, 12, "heute "},  {71, 11, 12, " nur "},    {71, 12, 12, "      "},  {71, 13, 142, "1 "},
    {73, 13, 12, "Flug-"},   {71, 14, 12, "ticket"},
    {4, 18, 15, "Nuetzen Sie die Chance ihres Lebens zur Flucht :-)"},
};

// Tests the first and last cell of a line, which is enough for text on one row: "SONDER-" at
// column 71 has 7 characters, so columns 71 and 77 are tested.
constexpr bool OfferFits() {
  for (const OfferLine& line : kOfferLines) {
    if (line.row == 18) continue;  // the message line
    if (!screens::Contains(kOffer, line.column, line.row) ||
        !screens::Contains(kOffer, line.column + static_cast<int>(line.text.size()) - 1, line.row))
      return false;
  }
  return true;
}
// A line moved or lengthened beyond the offer field stops the build.
static_assert(OfferFits());

void Screen(doorkit::Door& door, std::string_view name) {
  door.ShowGraph(name);
  door.WaitKey();
}

}  // namespace

// The store comes first. Any outcome but kEscaped is told by TellNotStored, and none of the
// winning screens appear.
void Escape(doorkit::Door& door, int game_number, const std::string& caller_name) {
  const StepResult result = StoreEscape(game_number, caller_name, door.clock().Now());
  if (result.outcome != Outcome::kEscaped) return TellNotStored(door, result, game_number);
  door.Pause(1000);
  // Drawn over the picture already on the screen, which TakeTurn has set to "rbuero"; no ShowGraph
  // comes before it.
  for (const OfferLine& line : kOfferLines) {
    door.SetForeground(line.colour);
    door.MoveCursor(line.column, line.row);
    door.Write(line.text);
  }
  door.WaitKey();
  Screen(door, "GEWONNEN");
  // Not done through Screen, because the colour has to be set between the picture and the wait for
  // a key.
  door.ShowGraph("gameover");
  door.SetForeground(kLightCyan);
  door.WaitKey();
  TellLists(door, result.lists);
  // Comes last, after the lists, so that a stored escape is shown in full before any trouble is
  // told.
  TellWhatWentWrong(door, result, game_number);
}

// Stores nothing itself: result comes from the step that stored the surrender, and its lists are
// told after the pictures.
void ShowSurrender(doorkit::Door& door, const StepResult& result) {
  Screen(door, "AUFGEBEN");
  Screen(door, "gameover");
  TellLists(door, result.lists);
}

void ShowCapture(doorkit::Door& door, const StepResult& result) {
  // The capture line is written onto the screen that is already up, without a picture of its own.
  // It can stand at one position because the assertion above ties "rbuero" and "flugani" together.
  door.SetForeground(kGreen);
  door.SetBackground(kLightGrey);
  door.MoveCursor(kCaught.column, kCaught.row);
  door.WriteLn("Sie haben MR.X gefasst");
  Screen(door, "gefangen");
  Screen(door, "knast");
  Screen(door, "gameover");
  TellLists(door, result.lists);
}

}  // namespace play
