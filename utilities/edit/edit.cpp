#include "utilities/edit/edit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/numbers.h"
#include "doorkit/files/sharedfile.h"
#include "games/directory.h"
#include "games/journal.h"
#include "screens/towns.h"
#include "utilities/sysop/sysop_console.h"

namespace edit {

using namespace doorkit::colours;

namespace {

using doorkit::Door;
using games::GameSlot;

constexpr std::string_view kTitle = "Utility VEMOEDIT zum Editieren von Vemo Fang Spielen";
constexpr std::string_view kChecking = "Checking for existing Games";
constexpr std::string_view kMarker = "\xFE ";
constexpr std::array<std::string_view, 10> kLabels = {"Name  :", "Nr.   :", "ZugNr.:", "Ort Nr:", "Stadt :",
                                                      "Flug  :", "Bahn  :", "Bus   :", "Schiff:", "Punkte:"};
constexpr std::array<int, 3> kSlotColumns = {8, 32, 56};
constexpr std::string_view kCapitals = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
// Messages at the foot of the game screen cover its 55-character hint.
constexpr std::size_t kMessageWidth = 63;

// Where the game overview writes and which colours it uses.
constexpr int kGridColumn = 17, kGridRow = 6, kGridLastRow = 9, kGridStep = 3, kGridWrapColumn = 77;

using sysop::At;

// The plain line read of the two number prompts: digits are echoed as
// typed, Backspace takes the last one back, Enter ends. Anything else is
// passed over (the prompts expect digits only).
int ReadNumberLine(Door& door, int max_length) {
  const int column = door.Column(), row = door.Row();
  std::string text;
  for (;;) {
    const int key = door.GetKey();
    if (key == 0) {  // an extended key and its scan code
      door.GetKey();
      continue;
    }
    if (key == '\r') break;
    if (key == 8) {
      if (text.empty()) continue;
      text.pop_back();
      const int at = column + static_cast<int>(text.size());
      door.MoveCursor(at, row);
      door.Write(" ");
      door.MoveCursor(at, row);
      continue;
    }
    if (key >= '0' && key <= '9' && static_cast<int>(text.size()) < max_length) {
      text.push_back(static_cast<char>(key));
      door.WriteByte(static_cast<unsigned char>(key));
    }
  }
  return doorkit::Int16FromText(text);
}

// Step 1: the overview with every game that exists, and the prompt's text.
void ShowOverview(Door& door) {
  door.ClearScreen();
  door.SetForeground(kYellow);
  At(door, 2, 2, kTitle);
  door.SetForeground(Blinking(kLightRed));
  At(door, 2, 4, kChecking);
  const games::GameFilesOnDisk on_disk;
  int column = kGridColumn, row = kGridRow;
  for (int n = 1; n <= games::kMaxGameNumber; ++n) {
    if (on_disk.Has(n, games::GamePart::kRecord)) {
      door.MoveCursor(column, row);
      door.SetForeground(kYellow);
      door.SetBackground(kBlack);
      door.Write(static_cast<long long>(n));
      column += kGridStep;
      if (column == kGridWrapColumn && row < kGridLastRow) {
        column = kGridColumn;
        ++row;
      }
    }
    door.MoveCursor(column, row);
    door.SetForeground(kLightGreen);
    door.Write(kMarker);
  }
  door.SetBackground(kBlack);
  At(door, 2, 4, kChecking);
  At(door, 10, 19, "Gegen sie Nummer des Spieles ein :");
  At(door, 10, 20, "Eingabe 0 fuer ENDE");
}

// Step 2: the game number, typed between "> <".
int AskGameNumber(Door& door) {
  door.SetForeground(Blinking(kLightRed));
  door.SetBackground(kBlack);
  At(door, 45, 19, ">");
  At(door, 48, 19, "<");
  door.MoveCursor(46, 19);
  door.SetForeground(kLightRed);
  return ReadNumberLine(door, 2);
}

// One game as read: its six slots and the record's bytes (for the check at
// the save).
struct OpenedGame {
  games::Game game;
  std::string bytes;
};

// Step 3. Numbers outside 1-80 name no game.
std::optional<OpenedGame> LoadGame(Door& door, int number) {
  if (number >= 1 && number <= games::kMaxGameNumber) {
    OpenedGame opened;
    opened.game.files = games::FilesOf(number);
    std::optional<std::string> bytes;
    try {
      bytes = doorkit::ReadSharedFile(opened.game.files.dat);
    } catch (const doorkit::NotPlainFile& refused) {
      door.MoveCursor(11, 22);
      door.SetForeground(kLightBlue);
      door.SetBackground(kBlack);
      doorkit::ReportNotPlainFile(door, refused);
      sysop::ShowFor(door, 2000);
      return std::nullopt;
    }
    if (bytes) {
      opened.bytes = std::move(*bytes);
      games::ParseGameRecord(opened.bytes, opened.game);
      // A slot the game does not hold yet is shown, and written if edited,
      // with its own number.
      for (int k = opened.game.player_count + 1; k <= games::kSlots; ++k)
        opened.game.Slot(k).slot = static_cast<uint8_t>(k);
      return opened;
    }
  }
  door.MoveCursor(11, 22);
  door.SetForeground(kLightBlue);
  door.SetBackground(kBlack);
  door.Write("Dieses Spiel gibt es nicht ! ");
  sysop::ShowFor(door, 1000);
  door.MoveCursor(11, 22);
  door.SetForeground(kLightBlue);
  door.Write("\xFE\xFE");
  return std::nullopt;
}

int SlotColumn(int slot) { return kSlotColumns[static_cast<std::size_t>((slot - 1) % 3)]; }
// Rows of a slot's fields lie this far below the labels' first row.
int SlotRowOffset(int slot) { return slot <= 3 ? 0 : 11; }

// Step 4: the six slots in two halves.
void DrawSlots(Door& door, const games::Game& game) {
  door.ClearScreen();
  door.SetForeground(kLightGreen);
  At(door, 1, 1, "Spiel Nr.: " + game.files.digits);
  for (int r0 : {0, 11})
    for (std::size_t i = 0; i < kLabels.size(); ++i) At(door, 1, r0 + 2 + static_cast<int>(i), kLabels[i]);
  door.SetForeground(kYellow);
  for (int s = 1; s <= games::kSlots; ++s) {
    const GameSlot& slot = game.Slot(s);
    const int column = SlotColumn(s), r0 = SlotRowOffset(s);
    auto number = [&](int row, long long value) {
      door.MoveCursor(column, r0 + row);
      door.Write(value);
    };
    door.MoveCursor(column, r0 + 2);
    door.WriteData(slot.name);
    number(3, slot.slot);
    number(4, slot.move);
    number(5, slot.town);
    door.MoveCursor(column, r0 + 6);
    door.WriteData(screens::TownName(slot.town));
    for (int k = 0; k < screens::kTicketKinds; ++k) number(7 + k, slot.tickets[static_cast<std::size_t>(k)]);
    number(11, slot.score);
  }
}

// Step 4 on: the slots, then the slot number.
int ShowGame(Door& door, const games::Game& game) {
  DrawSlots(door, game);
  door.SetForeground(kWhite);
  At(door, 1, 23, "Geben Sie Nr. des Spielers ein, den sie editieren wollen");
  At(door, 1, 24, "Bedenke !! Name nur GROSS BUCHSTABEN ..sonst nur Zahlen");
  door.SetForeground(Blinking(kYellow));
  At(door, 70, 24, "<  >");
  door.MoveCursor(71, 24);
  return ReadNumberLine(door, 2);
}

// A line at the foot of the game screen, shown for two seconds.
void Tell(Door& door, std::string_view line) {
  door.MoveCursor(1, 24);
  door.SetForeground(Blinking(kYellow));
  door.Write(sysop::Padded(line, kMessageWidth));
  sysop::ShowFor(door, 2000);
}

// Step 5: the eight fields of slot `s`, each at its place. A refused value
// ends the edit with its message: nullopt, nothing to save.
std::optional<GameSlot> EditSlot(Door& door, const games::Game& game, int s) {
  GameSlot slot = game.Slot(s);
  const int column = SlotColumn(s), r0 = SlotRowOffset(s);
  door.SetForeground(kLightRed);
  auto field = [&](int row, std::string_view value, int length, std::string_view allowed) {
    door.MoveCursor(column, r0 + row);
    return sysop::EditField(door, value, length, allowed);
  };
  auto number = [&](int row, long long value, int length) {
    return doorkit::NumberFromText(field(row, std::to_string(value), length, kDigits));
  };

  slot.name = field(2, slot.name, games::kNameLength, kCapitals);
  const int move = number(4, slot.move, 2);
  if (move > games::kGameOverMove) {
    Tell(door, "ZugNr. darf nicht groesser 26 sein");
    return std::nullopt;
  }
  slot.move = static_cast<int8_t>(std::max(move, -128));
  const int town = number(5, slot.town, 3);  // checked before it goes into its byte
  if (town > screens::kTownCount) {
    Tell(door, "ORT Nr. darf nicht groesser 189 sein");
    return std::nullopt;
  }
  if (town < 1) {
    Tell(door, "ORT Nr. darf nicht kleiner 1 sein");
    return std::nullopt;
  }
  slot.town = static_cast<uint8_t>(town);
  for (int k = 0; k < screens::kTicketKinds; ++k) {
    auto& count = slot.tickets[static_cast<std::size_t>(k)];
    count = static_cast<uint8_t>(std::clamp(number(7 + k, count, 2), 0, 255));
  }
  slot.score = static_cast<int16_t>(std::clamp(number(11, slot.score, 4), -32768, 32767));
  return slot;
}

// What is wrong with a damaged record, for the sysop.
std::string DamageLine(std::string_view bytes) {
  const games::RecordDamage damage = games::DamageOf(bytes);
  std::vector<std::string> parts;
  if (damage.slots == 0) parts.push_back("kein ganzer Slot");
  if (damage.slots > static_cast<std::size_t>(games::kSlots)) parts.push_back(std::to_string(damage.slots) + " Slots");
  if (damage.stray_bytes > 0) parts.push_back(std::to_string(damage.stray_bytes) + " Bytes zu viel");
  if (damage.misnumbered > 0) {
    const auto number = static_cast<unsigned char>(bytes[static_cast<std::size_t>(damage.misnumbered - 1) * games::kSlotSize]);
    parts.push_back("Slot " + std::to_string(damage.misnumbered) + " hat Nr. " + std::to_string(number));
  }
  if (damage.long_name > 0) parts.push_back("Slot " + std::to_string(damage.long_name) + " Name zu lang");
  std::string line = "Spiel ist beschaedigt: ";
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : ", ") + parts[i];
  return line.substr(0, 79);
}

// A damaged game: shown with what is wrong, and written back whole if the
// sysop says so and the record is still as it was read.
void OfferToWriteBack(Door& door, const OpenedGame& opened) {
  DrawSlots(door, opened.game);
  door.SetForeground(kWhite);
  At(door, 1, 23, sysop::Padded(DamageLine(opened.bytes), 79));
  const std::string whole = WrittenBackWhole(opened.bytes);
  if (whole.empty()) {
    Tell(door, "Nichts zu retten - Dateien des Spiels bitte beiseite legen");
    return;
  }
  const std::string slots = std::to_string(whole.size() / games::kSlotSize);
  At(door, 1, 24, sysop::Padded("Ganz neu schreiben: Slots 1-" + slots + ", Rest weg (J/N) ?", 63));
  door.SetForeground(Blinking(kYellow));
  At(door, 70, 24, "<  >");
  door.MoveCursor(71, 24);
  door.DropTypedAhead();  // only a key typed for the question answers it
  const int key = doorkit::UpcaseLetter(static_cast<unsigned char>(door.GetKeyFrom("jJnN")));
  door.WriteByte(static_cast<unsigned char>(key));
  if (key != 'J') return;
  const std::string told = sysop::SaveUnderLock(
      door, "VEMOEDIT", opened.game.files.dat, "Spiel wurde inzwischen geaendert - bitte neu laden",
      [&](std::string_view now) -> std::optional<std::string> {
        if (now != opened.bytes) return std::nullopt;
        return WrittenBackWhole(now);
      },
      [&](doorkit::LockedFile& record) { games::CompletePendingStep(record, opened.game.files); });
  Tell(door, told.empty() ? "Spiel ganz neu geschrieben: " + slots + " Slots" : told);
}

std::string Packed(const GameSlot& slot) {
  const auto bytes = games::PackSlot(slot);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The save: slot `s` of the game as it is on disk now, if that slot is
// still as it was read.
void SaveSlot(Door& door, const OpenedGame& opened, int s, const GameSlot& slot) {
  const std::string_view before = SlotRecord(opened.bytes, s);
  if (Packed(slot) == before) return;  // nothing changed: nothing to write
  const std::string told = sysop::SaveUnderLock(
      door, "VEMOEDIT", opened.game.files.dat, "Spiel wurde inzwischen geaendert - bitte neu laden",
      [&](std::string_view now) -> std::optional<std::string> {
        if (SlotRecord(now, s) != before) return std::nullopt;
        return WithSlot(now, s, slot);
      },
      [&](doorkit::LockedFile& record) { games::CompletePendingStep(record, opened.game.files); });
  if (!told.empty()) Tell(door, told);
}

}  // namespace

std::string_view SlotRecord(std::string_view record, int number) {
  const std::size_t start = static_cast<std::size_t>(number - 1) * games::kSlotSize;
  if (number < 1 || start + games::kSlotSize > record.size()) return {};
  return record.substr(start, games::kSlotSize);
}

std::string WithSlot(std::string_view record, int number, const GameSlot& slot) {
  const std::size_t whole = record.size() / games::kSlotSize;
  std::string out(record.substr(0, whole * games::kSlotSize));
  for (std::size_t k = whole + 1; k < static_cast<std::size_t>(number); ++k) {
    GameSlot cleared;
    cleared.slot = static_cast<uint8_t>(k);
    out += Packed(cleared);
  }
  GameSlot edited = slot;
  edited.slot = static_cast<uint8_t>(number);
  const std::size_t at = static_cast<std::size_t>(number - 1) * games::kSlotSize;
  if (at < out.size()) out.replace(at, games::kSlotSize, Packed(edited));
  else out += Packed(edited);
  return out;
}

std::string WrittenBackWhole(std::string_view record) {
  const std::size_t records = std::min<std::size_t>(record.size() / games::kSlotSize, games::kSlots);
  std::string out(record.substr(0, records * games::kSlotSize));
  for (std::size_t k = 0; k < records; ++k) {
    out[k * games::kSlotSize] = static_cast<char>(k + 1);
    auto& length = reinterpret_cast<unsigned char&>(out[k * games::kSlotSize + games::kSlotNameLengthAt]);
    // The name ends at its first NUL too: a longer length would keep the
    // NULs in it, and its player would no longer find his game.
    const std::string_view name(&out[k * games::kSlotSize + games::kSlotNameAt],
                                std::min<unsigned char>(length, games::kNameLength));
    length = static_cast<unsigned char>(std::min(name.size(), name.find('\0')));
  }
  return out;
}

void RunGameEditor(Door& door) {
  for (;;) {
    ShowOverview(door);
    const int number = AskGameNumber(door);
    if (auto opened = LoadGame(door, number); opened && opened->game.damaged) {
      OfferToWriteBack(door, *opened);
      At(door, 1, 23, "fertisch...:-)");
      sysop::ShowThenGoOn(door, 1000);
    } else if (opened) {
      const int s = ShowGame(door, opened->game);
      const int joined = static_cast<int>(opened->bytes.size() / games::kSlotSize);
      if (s >= 1 && s <= games::kSlots && s > joined) {
        // A slot nobody has joined yet: writing it would add players.
        Tell(door, "Slot " + std::to_string(s) + " ist noch frei - das Spiel hat " + std::to_string(joined) +
                       " Spieler");
      } else if (s < 1 || s > games::kSlots) {
        door.ClearScreen();
        door.SetForeground(kWhite);
        door.Write("Falsche Eingabe....und tschuess");
        sysop::ShowFor(door, 1000);
      } else {
        if (auto slot = EditSlot(door, opened->game, s)) SaveSlot(door, *opened, s, *slot);
        At(door, 1, 23, "fertisch...:-)");
        sysop::ShowThenGoOn(door, 1000);  // the overview would cover it at once
      }
    }
    if (number == 0) break;
  }
  sysop::ShowEnding(door, kTitle, "VEMOEDIT");
}

}  // namespace edit
