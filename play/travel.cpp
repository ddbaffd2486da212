// The travel menu. Tickets are checked before stations, the destination
// typed must be one listed for the kind (0 never is), and a move is only
// a choice until StoreMove has checked and stored it under the game's lock.
#include "play/travel.h"

#include <algorithm>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/numbers.h"
#include "play/gamble.h"
#include "play/game_end.h"
#include "play/store.h"
#include "play/tell.h"
#include "screens/fields.h"

namespace play {

using namespace doorkit::colours;

namespace {

using doorkit::operator""_cp;
using screens::TicketKind;

// A constexpr reference makes ScreenField run at compile time, and it must yield an object with
// static storage.
constexpr const screens::Field& kList = screens::ScreenField("rbuero", "destinations");
constexpr const screens::Field& kDestination = screens::ScreenField("rbuero", "destination");
constexpr const screens::Field& kSurrender = screens::ScreenField("rbuero", "surrender");
constexpr const screens::Field& kMessage = screens::ScreenField("rbuero", "message");
constexpr const screens::Field& kExchangeMessage = screens::ScreenField("umtausch", "message");
// DrawDestinations frames LastRow's rows first and then writes kMaxDestinations entries from the
// same top row; unequal counts would put entries outside the frames or leave frames unfilled.
static_assert(kList.height == screens::kMaxDestinations);

/// The texts and animation of one ticket kind, in the order of the menu keys 1 to 4.
struct KindTexts {
  std::string_view no_ticket, no_station, not_served, question, animation;
};
// Texts indexes this table by the value of TicketKind, so the rows must keep that order: key '3'
// becomes 2, the bus row. Each question ends in a blank because AskSurrender appends the
// detective's name directly.
const KindTexts kKinds[screens::kTicketKinds] = {
    {"Sie besitzen keinen Gutschein fuer ein Flugticket", "Hier gibt es keinen Flughafen",
     "Dorthin fliegen wir nicht !", "Wollen Sie sich dem Detektiv, ", "flugani"},
    {"Sie besitzen keinen Gutschein fuer ein Bahnticket", "Hier gibt es keinen Bahnhof",
     "Dorthin fährt keine Eisenbahn !"_cp, "Wollen Sie sich, dem Detektiv, ", "zugani"},
    {"Sie besitzen keinen Gutschein fuer ein Busticket", "Hier gibt es keinen Busbahnhof",
     "Dorthin faehrt kein Bus !", "Wollen Sie sich, dem Detektiv, ", "busani"},
    {"Sie besitzen keinen Gutschein fuer ein Schiffticket", "Hier gibt es keinen Fährhafen"_cp,
     "Unsere Fähren fahren dort nicht hin !"_cp, "Wollen Sie sich, dem Detektiv ", "shipani"},
};

const KindTexts& Texts(TicketKind kind) { return kKinds[static_cast<int>(kind)]; }

/// A message on the message line for one second, then blanked.
void Flash(doorkit::Door& door, std::string_view text) {
  ToMessageLine(door);
  door.Write(text);
  ClearMessageLine(door);
}

void Animate(doorkit::Door& door, TicketKind kind) {
  if (door.Animation()) door.ShowGraph(Texts(kind).animation);
}

// Draws all the empty frames first, then the entries over them. "[   ] [" is seven characters
// wide, so column + 1 is the first place for the number and column + 7 the first of the 20 dots
// that the town's name overwrites.
void DrawDestinations(doorkit::Door& door, const screens::DestinationBlock& block, TicketKind kind) {
  for (int row = kList.row; row <= screens::LastRow(kList); ++row) {
    door.MoveCursor(kList.column, row);
    door.SetForeground(kYellow);
    door.Write("[   ] [");
    door.MoveCursor(kList.column + 7, row);
    door.SetForeground(kLightGreen);
    door.WriteRun('.', 20);
    door.SetForeground(kYellow);
    door.Write("]");
  }
  door.SetForeground(kLightGreen);
  for (int i = 0; i < screens::kMaxDestinations; ++i) {
    const int town = block.Of(kind)[static_cast<std::size_t>(i)];
    door.MoveCursor(kList.column + 1, kList.row + i);
    door.Write(town);
    door.MoveCursor(kList.column + 7, kList.row + i);
    door.Write(screens::TownName(town));
  }
}

// Only digits can be typed, but the number is not checked against any list here; Travel does that
// with IsDestination.
int AskDestination(doorkit::Door& door) {
  ToMessageLine(door);
  door.Write("In welche Stadt moechten sie reisen  ?");
  door.MoveCursor(kDestination.column, kDestination.row);
  door.SetForeground(kYellow);
  door.SetBackground(kBlack);
  std::string typed;
  door.EditLine(typed, kDestination.width, "0123456789", "\r", '.');
  ClearMessageLine(door);
  return doorkit::NumberFromText(typed);
}

/// Waits for a key the way the warning does: until one is there, then takes it.
void NextKey(doorkit::Door& door) { door.WaitKey(); }

// The three texts share one line, so the blanks at their ends wipe what stood there before. The
// first is padded to 39 + 25 = 64 characters to cover the question: for "Eva Hai" by bus that is
// 31 + 7 + 10 = 48. The last is padded to 56 + 6 = 62, the length of the second.
void Warning(doorkit::Door& door) {
  door.MoveCursor(kMessage.column, kMessage.row);
  door.WriteLn("Ist auch besser so :-) doch ACHTUNG !!!" + std::string(25, ' '));
  NextKey(door);
  door.SetForeground(kYellow);
  door.MoveCursor(kMessage.column, kMessage.row);
  door.WriteLn("...wenn sie sich nicht freiwillig stellen wenn sie nicht mehr ");
  NextKey(door);
  door.MoveCursor(kMessage.column, kMessage.row);
  door.WriteLn("ausweichen koennen werden Sie aus den GAMES geloescht !!" + std::string(6, ' '));
  NextKey(door);
}

// kNone is an emptied answer. CompleteMove treats it differently from kNo: it goes on to the next
// detective, or to the move itself after the last one.
enum class Answer { kYes, kNo, kNone };

Answer AskSurrender(doorkit::Door& door, TicketKind kind, const std::string& detective) {
  door.SetForeground(Blinking(kLightGreen));
  door.MoveCursor(kMessage.column, kMessage.row);
  door.Write(Texts(kind).question);
  door.WriteData(detective);
  door.WriteLn(" ergeben ?");
  door.MoveCursor(kSurrender.column, kSurrender.row);
  door.SetForeground(Blinking(kLightRed));
  // The field starts with "N", so Enter alone declines the surrender and, through CompleteMove,
  // gives up the move as well. To travel on without surrendering, the letter has to be deleted
  // first.
  std::string answer = "N";
  door.EditLine(answer, kSurrender.width, "JNjn", "\r", ' ');
  if (answer == "N" || answer == "n") return Answer::kNo;
  if (answer == "J" || answer == "j") return Answer::kYes;
  return Answer::kNone;
}

/// A destination that was accepted: asks Mr. X the surrender questions,
/// stores the move and shows what follows it.
void CompleteMove(doorkit::Door& door, const games::Game& game, MoveChoice choice) {
  // Detectives are asked about in slot order. With slots 3 and 5 at the destination, asked becomes
  // {3, 5}; an emptied answer followed by "J" sets surrender_to to 5. The list stays complete even
  // if he surrenders to the first, and goes to StoreMove with the choice.
  if (choice.slot == 1) {
    for (int k = 2; k <= games::kSlots; ++k)
      if (game.Slot(k).town == choice.destination) choice.asked.push_back(k);
    for (int detective : choice.asked) {
      const Answer answer = AskSurrender(door, choice.kind, game.Slot(detective).name);
      // Leaves before StoreMove, so a "N" to any of the questions stores nothing, whatever was
      // answered before it.
      if (answer == Answer::kNo) return Warning(door);
      if (answer == Answer::kYes) {
        choice.surrender_to = detective;
        break;
      }
    }
  }
  // The clock is read after the questions, so the time passed on is that of the decision, not of
  // the choice of destination.
  const StepResult result = StoreMove(game.number(), choice, door.clock().Now());
  // A capture is still a journey and gets its animation before the capture screens; a surrender
  // gets none. Any outcome not listed counts as not stored and returns before TellWhatWentWrong.
  switch (result.outcome) {
    case Outcome::kMoved:
      if (choice.slot == 1) door.WriteLn("ZIEL GECHECKT ");
      Animate(door, choice.kind);
      break;
    case Outcome::kCaught:
      Animate(door, choice.kind);
      ShowCapture(door, result);
      break;
    case Outcome::kSurrendered:
      ShowSurrender(door, result);
      break;
    default:
      return TellNotStored(door, result, game.number());
  }
  TellWhatWentWrong(door, result, game.number());
}

/// Keys 1 to 4. Returns whether the menu asks for a new key.
bool Travel(doorkit::Door& door, const games::Game& game, int slot, const std::string& caller_name, TicketKind kind) {
  const games::GameSlot& player = game.Slot(slot);
  door.SetForeground(kYellow);
  // No ticket ends the menu, while a missing station or a wrong town returns true and lets the
  // player press another key.
  if (player.Tickets(kind) == 0) {
    Flash(door, Texts(kind).no_ticket);
    return false;
  }
  const screens::DestinationBlock block = screens::Destinations(player.town);
  if (!block.HasStation(kind)) {
    Flash(door, Texts(kind).no_station);
    return true;
  }
  DrawDestinations(door, block, kind);
  const int destination = AskDestination(door);
  if (block.IsDestination(kind, destination)) {
    // The move number and the town of departure come from the game as it was loaded, not from a
    // fresh read, so the choice carries the state it was made in.
    CompleteMove(door, game,
                 {.slot = slot, .name = caller_name, .move = player.move, .from = player.town, .kind = kind,
                  .destination = destination, .asked = {}, .surrender_to = 0});
    // The menu ends here even when Mr. X declined to surrender or the move was not stored.
    return false;
  }
  Flash(door, Texts(kind).not_served);
  return true;
}

void ExchangeTickets(doorkit::Door& door, const games::Game& game, int slot, const std::string& caller_name) {
  door.ShowGraph("umtausch");
  const int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("aAbBcCdDeEqQ")));
  const Exchange* exchange = ExchangeFor(key);
  // A key without an exchange leaves quietly, with nothing stored and no message.
  if (exchange == nullptr) return;
  const StepResult result = StoreExchange(game.number(), slot, caller_name, *exchange);
  std::string_view told;
  switch (result.outcome) {
    case Outcome::kExchanged: told = "Tickets wurden umgetauscht :-))"; break;
    case Outcome::kLacking: told = exchange->refusal; break;
    case Outcome::kFull: told = exchange->full; break;
    default: return TellNotStored(door, result, game.number());
  }
  door.MoveCursor(kExchangeMessage.column, kExchangeMessage.row);
  door.WriteLn(told);
  door.Pause(2000);
}

// Adds up in an int, because four uint8_t counts can reach 1020.
int TicketsHeld(const games::GameSlot& slot) {
  int held = 0;
  for (uint8_t count : slot.tickets) held += count;
  return held;
}

}  // namespace

void TravelMenu(doorkit::Door& door, const games::Game& game, int slot, const std::string& caller_name) {
  for (;;) {
    const int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("1234gGsSqQ")));
    switch (key) {
      case 'Q':
        return;
      case 'G':
        // As many tickets as moves are left.
        if (TicketsHeld(game.Slot(slot)) < 25 - game.Slot(slot).move) {
          // A player at move 10 has 25 - 10 = 15 moves left: 15 tickets let him gamble, 14 bring
          // him here.
          door.ClearScreen();
          door.MoveCursor(2, 2);
          door.WriteLn("Du haettest dann zu wenig Tickets uebrig !");
          door.Pause(2000);
          return;
        }
        return Gamble(door, game, slot, caller_name);
      case 'S':
        return ExchangeTickets(door, game, slot, caller_name);
      default:
        // G, S and Q are handled above, so GetKeyFrom's key set leaves only '1' to '4', which
        // become the kinds 0 to 3. A further key in that set needs its own case, or it would be
        // cast to a kind outside the table.
        if (!Travel(door, game, slot, caller_name, static_cast<TicketKind>(key - '1'))) return;
    }
  }
}

}  // namespace play
