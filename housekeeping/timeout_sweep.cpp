// The time-out sweep over all games.
//
// One game is checked, punished and stored while its record is locked, on
// the record as it is at that moment, so a move that another node saves
// meanwhile is neither undone nor punished twice; its message-book lines
// are appended under the same lock (record first, then the book, as
// everywhere). The caller sees the reports only afterwards, so no other
// node waits for the two seconds each report stands.
//
// A game that is not running (Mr. X has not moved, or the game is over), a
// damaged record and a game without a readable weekday of Mr. X's latest
// move are passed over unchanged; only a game in which a slot changed is
// rewritten, with as many slots as it holds.
#include "housekeeping/timeout_sweep.h"

#include <optional>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/base/numbers.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "games/directory.h"
#include "games/journal.h"
#include "games/logbook.h"

namespace housekeeping {

using namespace doorkit::colours;

namespace {

using games::Game;
using games::GameFiles;
using games::GameSlot;
using screens::TicketKind;
using games::TravelBlock;

constexpr std::string_view kWeekdays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                           "Donnerstag", "Freitag", "Samstag"};

constexpr int kReportColour = kLightRed, kTextColour = kYellow;
constexpr int kReportMs = 2000;

// Travel-record lines of a block.
enum Line { kMove = 0, kDay = 3, kMonth = 4, kYear = 5, kHour = 6, kMinute = 7, kWeekday = 8 };

/// What the check of one game stored: the overdue detectives in slot order
/// and the block of Mr. X's latest move.
struct TimeOuts {
  TravelBlock last;
  std::vector<std::string> names;
};

/// The weekday of a travel-record line: a whole number 0 to 6, or none.
std::optional<int> WeekdayOf(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  for (char c : line)
    if (c < '0' || c > '9') return std::nullopt;
  const int day = doorkit::NumberFromText(line);
  if (day > 6) return std::nullopt;
  return day;
}

/// A date or time line as the report shows it: a "0" in front of a number below 10.
std::string Padded(const std::string& line) { return doorkit::NumberFromText(line) < 10 ? "0" + line : line; }

/// The record with the slots it holds (never more), scores by the formula.
std::string RecordBytes(Game& game) {
  std::string bytes;
  for (int k = 1; k <= game.player_count; ++k) {
    GameSlot& slot = game.Slot(k);
    slot.score = games::SlotScore(k, slot);
    const auto packed = games::PackSlot(slot);
    bytes.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  }
  return bytes;
}

/// Stores the punishments and the message-book lines of one game in one
/// step; a message book that is missing only misses its lines.
void StorePunishments(doorkit::Door& door, games::LockedGame& locked, bool changed,
                      const std::vector<std::string>& names) {
  const GameFiles& files = locked.game().files;
  games::GameStep step;
  if (changed) step.record = RecordBytes(locked.game());
  for (const std::string& name : names) step.messages += games::MissedMoveLine(name);
  if (!doorkit::FindPath(files.msg)) {
    for (const std::string& name : names)
      door.Log(files.msg + " cannot be opened: the missed move of '" + doorkit::BlankControls(name) +
               "' is not written");
  }
  games::StoreStep(locked, step);
}

/// Whether a look at game `number`'s files without its lock shows plainly
/// that no time-out is due today: no record, not started, over, no
/// detective behind Mr. X, or the travel record's last weekday another. Anything else (damage, a file that
/// cannot be read) is for the check under the lock. Most games are passed
/// over this way without a lock: every start sweeps all of them, and on a
/// network file system each lock is a round trip to the server.
bool PlainlyNotDue(const GameFiles& files, int countdown, int today) {
  try {
    const std::optional<std::string> bytes = doorkit::ReadSharedFile(files.dat);
    if (!bytes) return false;
    Game game;
    games::ParseGameRecord(*bytes, game);
    if (game.damaged) return false;
    if (game.Slot(1).move <= 0 || game.Over()) return true;
    // Nobody behind Mr. X: nobody to punish, whatever the day.
    bool behind = false;
    for (int s = 2; s <= game.player_count; ++s) behind = behind || game.Slot(s).move < game.Slot(1).move;
    if (!behind) return true;
    const auto blocks = games::ReadTravelRecord(files);
    if (!blocks || blocks->empty()) return false;
    const std::optional<int> last_weekday = WeekdayOf(blocks->back()[kWeekday]);
    return last_weekday && today != TargetWeekday(*last_weekday, countdown);
  } catch (const doorkit::RuntimeError&) {
  } catch (const doorkit::NotPlainFile&) {
  }
  return false;
}

/// Checks game `number` under its lock and stores what the time-outs change.
std::optional<TimeOuts> CheckAndPunish(doorkit::Door& door, int number, int countdown, int today) {
  const GameFiles files = games::FilesOf(number);
  if (PlainlyNotDue(files, countdown, today)) return std::nullopt;
  try {
    auto locked = games::LockedGame::Open(number);
    if (!locked) return std::nullopt;
    Game& game = locked->game();
    // A damaged record is the sysop's to repair (the tidying names it).
    if (game.damaged) return std::nullopt;
    const int8_t mr_x = game.Slot(1).move;
    if (mr_x <= 0 || game.Over()) return std::nullopt;

    auto blocks = games::ReadTravelRecord(files);
    std::optional<int> last_weekday;
    if (blocks && !blocks->empty()) last_weekday = WeekdayOf(blocks->back()[kWeekday]);
    if (!last_weekday) {
      door.Log(files.tim + (blocks ? " gives no weekday of Mr. X's latest move" : " cannot be opened") +
               ": game " + std::to_string(number) + " is not checked for time-outs");
      return std::nullopt;
    }
    if (today != TargetWeekday(*last_weekday, countdown)) return std::nullopt;

    TimeOuts found{blocks->back(), {}};
    bool changed = false;
    for (int s = 2; s <= game.player_count; ++s) {
      GameSlot& detective = game.Slot(s);
      if (detective.move >= mr_x) continue;
      found.names.push_back(detective.name);
      changed = PunishOverdue(detective, mr_x) || changed;
    }
    if (found.names.empty()) return std::nullopt;
    StorePunishments(door, *locked, changed, found.names);
    return found;
  } catch (const doorkit::RuntimeError& error) {
    door.Log("Game " + std::to_string(number) + " is not checked for time-outs (" + error.detail() + ")");
  } catch (const doorkit::NotPlainFile& refused) {
    door.Log(std::string(refused.what()) + ": game " + std::to_string(number) +
             " is not checked for time-outs");
  }
  return std::nullopt;
}

void ShowReport(doorkit::Door& door, const GameFiles& files, const doorkit::DateTime& now, const TravelBlock& last,
                std::string_view countdown, const std::string& name) {
  door.SetForeground(kReportColour);
  door.WriteLn("Zeitueberschreitung in Game " + files.digits);
  door.WriteLn();
  door.SetForeground(kTextColour);
  door.Write("Aktuelles Datum : ");
  door.Write(kWeekdays[now.weekday]);
  door.WriteLn("  " + games::DateText(now));
  door.WriteLn("Aktuelle Zeit   : " + games::TimeText(now, false));
  door.Write("Letzter Zug des Unbekannten : ");
  door.WriteData(last[kMove]);
  door.WriteLn();
  door.Write("am ");
  door.Write(kWeekdays[*WeekdayOf(last[kWeekday])]);
  door.Write(" den ");
  door.WriteData(Padded(last[kDay]) + "." + Padded(last[kMonth]) + "." + last[kYear]);
  door.WriteLn();
  door.Write("Zeit  : ");
  door.WriteData(Padded(last[kHour]) + ":" + Padded(last[kMinute]));
  door.WriteLn();
  door.Write("Countdown Settings of Sysop : ");
  door.WriteData(countdown);
  door.WriteLn(" Tag(e)");
  door.Write("Updating : ");
  door.WriteData(name);
  door.WriteLn();
  door.Pause(kReportMs);
  door.ClearScreen();
}

void CheckGame(doorkit::Door& door, int number, int countdown, std::string_view countdown_text) {
  door.WriteLn("CHECKING : Zeitueberschreitungen !");
  door.Write("ANALYSE : GAME ");
  door.Write(number);
  door.WriteLn();
  const doorkit::DateTime now = door.clock().Now();
  const std::optional<TimeOuts> found = CheckAndPunish(door, number, countdown, now.weekday);
  door.ClearScreen();
  if (!found) return;
  const GameFiles files = games::FilesOf(number);
  for (const std::string& name : found->names) ShowReport(door, files, now, found->last, countdown_text, name);
}

}  // namespace

int TargetWeekday(int last_weekday, int countdown) {
  const int target = last_weekday + countdown;
  return target >= 7 && target <= 12 ? target - 7 : target;
}

bool PunishOverdue(GameSlot& detective, int8_t mr_x_move) {
  for (TicketKind kind : {TicketKind::kShip, TicketKind::kPlane, TicketKind::kTrain, TicketKind::kBus}) {
    if (detective.Tickets(kind) > 0 && detective.move < mr_x_move) {
      --detective.Tickets(kind);
      detective.move = mr_x_move;
      return true;
    }
  }
  return false;
}

void RunTimeoutSweep(doorkit::Door& door, std::string_view countdown) {
  door.ClearScreen();
  const int days = doorkit::Int16FromText(countdown);
  const games::GameFilesOnDisk disk;
  for (int n = 1; n <= games::kMaxGameNumber; ++n)
    if (disk.Has(n, games::GamePart::kRecord)) CheckGame(door, n, days, countdown);
}

}  // namespace housekeeping
