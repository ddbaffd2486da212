// Line formats of the logbook and the message book. Times carry a two-digit
// minute only in the start and join lines.
#include "games/logbook.h"

#include "doorkit/terminal/cp437.h"
#include "doorkit/files/sharedfile.h"

namespace games {

using screens::TownName;

namespace {

using doorkit::operator""_cp;

constexpr char kCrLf[] = "\r\n";

// '\xC4' is the CP437 byte for "─", so each character of the rule is one byte and 82 of them are
// 82 bytes. The count must not be negative: cast to size_t it would become a huge length.
std::string Rule(int count) { return std::string(static_cast<std::size_t>(count), '\xC4'); }

// Appends the parts in order with a fold over the comma operator, then ends the line once. Numbers
// have to come in as text: adding an int to a std::string appends the one character with that
// code, not its digits.
template <typename... Parts>
std::string Line(const Parts&... parts) {
  std::string out;
  ((out += parts), ...);
  out += kCrLf;
  return out;
}

}  // namespace

std::string DateText(const doorkit::DateTime& when) {
  return std::to_string(when.day) + "." + std::to_string(when.month) + "." + std::to_string(when.year);
}

// Only a minute below 10 changes with the flag: 9:05 gives "9:05" with it and "9:5" without, while
// 14:30 is the same either way. The hour is never padded.
std::string TimeText(const doorkit::DateTime& when, bool two_digit_minute) {
  std::string minute = std::to_string(when.minute);
  if (two_digit_minute && when.minute < 10) minute = "0" + minute;
  return std::to_string(when.hour) + ":" + minute;
}

std::string_view TicketName(screens::TicketKind kind) {
  switch (kind) {
    case screens::TicketKind::kPlane: return "Flugticket";
    case screens::TicketKind::kTrain: return "Bahnticket";
    case screens::TicketKind::kBus: return "Busticket";
    case screens::TicketKind::kShip: return "Schiffticket";
  }
  // Reached only by a value outside the four kinds; the line then simply lacks the ticket's name.
  return "";
}

std::string RuleLine() { return Rule(82); }
std::string ShortRuleLine() { return Rule(26); }

// Literals with umlauts go through _cp to become CP437 bytes; the name is CP437 already and is
// added unchanged.
std::string GameStartedLines(int game_number, std::string_view name, const doorkit::DateTime& when) {
  return Line("Fahrtenbuch für Spiel : "_cp, std::to_string(game_number)) + Line(ShortRuleLine()) +
         Line(name, " initialisiert Spiel am ", DateText(when), " um ", TimeText(when, true), " Uhr");
}

std::string PlayerJoinsLine(std::string_view name, const doorkit::DateTime& when) {
  return Line(name, " beschliesst am ", DateText(when), " um ", TimeText(when, true), " Uhr mitzuspielen");
}

// StoreJoin puts these lines straight after the last player's join line, in the same step, so the
// two reach the logbook together.
std::string PlayBeginsLines() {
  return Line(RuleLine()) + Line("Das Spiel kann beginnen, der Unbekannte muss den ersten Zug machen") +
         Line(RuleLine());
}

std::string DetectiveMoveLine(std::string_view name, const doorkit::DateTime& when, screens::TicketKind ticket,
                              int town) {
  return Line(name, " benutzt am ", DateText(when), " ein ", TicketName(ticket), " nach ", TownName(town), ".");
}

std::string CaptureLines(std::string_view detective, std::string_view mr_x, const doorkit::DateTime& when,
                         int town) {
  return Line(detective, " entlarvt den Unbekannten ** ", mr_x, " **") +
         Line("am ", DateText(when), " um ", TimeText(when, false), " Uhr in ", TownName(town), ".") +
         Line(RuleLine()) + Line("GAME OVER");
}

// Takes no town, so the line tells the detectives the move's number, date and ticket but not where
// Mr. X went.
std::string MrXMoveLines(int move, const doorkit::DateTime& when, screens::TicketKind ticket) {
  return Line(RuleLine()) +
         Line("ZUG NR. ", std::to_string(move), " des Unbekannten - Er benutzte am ", DateText(when), " ein ",
              TicketName(ticket)) +
         Line(RuleLine());
}

std::string GambleLine(std::string_view name) { return Line(name, " versuchte sein Glueck im Gewinnspiel."); }

// The space after the smiley is part of the stored line, and the test compares it byte for byte.
std::string EscapeLines(std::string_view name, const doorkit::DateTime& when) {
  return Line(RuleLine()) + Line(name, " setzt sich in die Südsee ab :-) "_cp) +
         Line(name, " gewinnt das Spiel am ", DateText(when), " um ", TimeText(when, false), " Uhr") +
         Line("Die Detektive waren unfaehig ihn zu fangen :-(") + Line(RuleLine()) + Line("GAME OVER");
}

std::string SurrenderLines(std::string_view name, int town, const doorkit::DateTime& when) {
  return Line(RuleLine()) + Line(name, " fährt nach "_cp, TownName(town), ".") +
         Line(name, " ergibt sich am ", DateText(when), " um ", TimeText(when, false), " Uhr in ", TownName(town),
              ".") +
         Line(RuleLine()) + Line("GAME OVER");
}

std::string MessageBookStartedLines(int game_number) {
  return Line("Messagebuch für Spiel : "_cp, std::to_string(game_number)) + Line(ShortRuleLine());
}

// The text is added as it stands, so an empty one still gives an empty line after the header.
std::string MessageLines(std::string_view name, const doorkit::DateTime& when, std::string_view text) {
  return Line(name, " teilt Euch am ", DateText(when), " folgendes mit :") + Line(text);
}

std::string MissedMoveLine(std::string_view name) { return Line(name, " hat NICHT gezogen !!:-((("); }

// The caller passes a whole group of lines, which goes in by one append under the file's lock, so
// that lines from another node taking the same lock cannot land in its middle.
bool AppendGameText(const std::string& path, std::string_view lines) {
  auto locked = doorkit::LockedFile::Open(path, doorkit::LockedFile::Create::kNo);
  if (!locked) return false;
  locked->Append(lines);
  return true;
}

}  // namespace games
