#include "utilities/record/record.h"

#include <algorithm>
#include <array>
#include <optional>

#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/numbers.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/terminal/colours.h"
#include "players/player_file.h"
#include "players/results.h"
#include "utilities/sysop/sysop_console.h"

namespace record {

using namespace doorkit::colours;

namespace {

using doorkit::Door;
using players::PlayerRecord;
using players::RoleStats;

constexpr std::string_view kTitle = "Utility VEMORECORD zum Editieren der Vemo Fang Spielerdatei";
constexpr std::string_view kChecking = "Checking for existing players";
constexpr std::string_view kCapitals = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNumberCharacters = "-./0123456789";
constexpr int kPlayersPerPage = 20;
// A key pressed twice at a page break lands this long after the first.
constexpr int kDoublePressMs = 500;
constexpr int kNumberField = 5;
constexpr int kValueColumn = 34;

// Each label is 33 characters: the value follows at column 34.
constexpr std::string_view kNumberLabel = "Spieler Nr.                    : ";
constexpr std::string_view kNameLabel = "Name                           : ";
// Per role, rows from the role's first: games, highest, lowest, total, average.
constexpr std::array<std::string_view, 5> kMrXLabels = {
    "Anzahl Games als   Unbekannter : ", "All Time Highscore Unbekannter : ", "All Time Lowscore  Unbekannter : ",
    "Gesamtscore als    Unbekannter : ", "Gesamtschnitt als  Unbekannter : "};
constexpr std::array<std::string_view, 5> kDetectiveLabels = {
    "Anzahl Games als   Detektiv    : ", "All Time Highscore Detektiv    : ", "All Time Lowscore  Detektiv    : ",
    "Gesamtscore als    Detektiv    : ", "Gesamtschnitt als  Detektiv    : "};
constexpr int kMrXRow = 3, kDetectiveRow = 9;

constexpr std::size_t kRecordSize = players::kPlayerRecordSize;

using sysop::At;

// PLAYERS.DAT as it is now: its bytes, or none when it is missing or
// cannot be opened. A link or no plain file is refused at the cursor.
std::string ReadPlayerFile(Door& door) {
  try {
    if (auto bytes = doorkit::ReadSharedFile(players::kPlayerFileName)) return std::move(*bytes);
  } catch (const doorkit::NotPlainFile& refused) {
    door.SetForeground(kLightRed);
    doorkit::ReportNotPlainFile(door, refused);
    sysop::ShowFor(door, 2000);
  }
  return {};
}

int RecordCount(std::string_view file) { return static_cast<int>(file.size() / kRecordSize); }

std::string_view RecordBytes(std::string_view file, int position) {
  return file.substr(static_cast<std::size_t>(position - 1) * kRecordSize, kRecordSize);
}

void ShowHeadline(Door& door) {
  door.SetForeground(kYellow);
  At(door, 2, 2, kTitle);
  door.SetForeground(kLightGreen);
  At(door, 2, 4, kChecking);
}

// The key at a page break of the list; true when it ends the list there (Q
// or Esc), so that the prompt follows at once.
bool EndsTheList(Door& door) {
  const int key = door.GetKey();
  if (key == 0) {
    door.GetKey();  // an extended key goes on
    return false;
  }
  return key == 'q' || key == 'Q' || key == 27;
}

// Steps 1 to 3: the headline and every player, twenty to a page; Q or Esc
// at a page break skips the rest. Returns how many players there are;
// `paged`: a page break took a key.
int ListPlayers(Door& door, bool& paged) {
  paged = false;
  door.ClearScreen();
  door.SetForeground(kYellow);
  At(door, 2, 2, kTitle);
  door.SetForeground(Blinking(kLightRed));
  At(door, 2, 4, kChecking);
  door.SetForeground(kLightGreen);
  door.SetBackground(kBlack);
  At(door, 2, 4, kChecking);
  door.MoveCursor(1, 5);
  const std::string file = ReadPlayerFile(door);
  const int count = RecordCount(file);
  for (int i = 1; i <= count; ++i) {
    const PlayerRecord player = players::UnpackPlayerRecord(RecordBytes(file, i));
    door.SetForeground(kLightRed);
    door.Write(" ");
    door.Write(static_cast<long long>(i));
    door.SetForeground(kYellow);
    door.Write(" - ");
    door.WriteData(player.Name());
    door.Write("  ");
    door.WriteLn();
    if (i % kPlayersPerPage == 0) {
      door.Write("...noch mehr Spieler...");
      paged = true;
      if (EndsTheList(door)) break;
      door.ClearScreen();
      ShowHeadline(door);
      door.MoveCursor(1, 5);
    }
  }
  return count;
}

// Step 4: the position, a field of three digits (more when the file has
// players beyond 999).
int AskPosition(Door& door, int count, bool paged) {
  // Keys pressed once too often while paging are thrown away: also the
  // second Enter of a double press, which comes a moment after the first
  // (an Enter here would end the program).
  door.DropTypedAhead();
  if (paged && door.KeyWithin(kDoublePressMs) == '\r') door.GetKey();
  At(door, 35, 4, "Spieler Nr. :");
  door.MoveCursor(49, 4);
  door.SetForeground(kLightRed);
  std::string text = "  ";
  const int length = std::max(3, static_cast<int>(std::to_string(count).size()));
  door.EditLine(text, length, kDigits, "\r", ' ');
  return doorkit::NumberFromText(text);
}

void ShowRole(Door& door, int first_row, const std::array<std::string_view, 5>& labels, const RoleStats& stats) {
  const std::array<int32_t, 5> values = {stats.games, stats.highest, stats.lowest, stats.sum, stats.average};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    door.MoveCursor(1, first_row + static_cast<int>(i));
    door.Write(labels[i]);
    door.Write(static_cast<long long>(values[i]));
  }
}

void ShowPlayer(Door& door, const PlayerRecord& player) {
  door.ClearScreen();
  door.SetForeground(kYellow);
  door.MoveCursor(1, 1);
  door.Write(kNumberLabel);
  door.Write(static_cast<long long>(player.number));
  door.MoveCursor(1, 2);
  door.Write(kNameLabel);
  door.WriteData(player.Name());
  ShowRole(door, kMrXRow, kMrXLabels, player.mrx);
  door.MoveCursor(1, kMrXRow + 5);
  door.WriteRun(196, 65);
  ShowRole(door, kDetectiveRow, kDetectiveLabels, player.detective);
}

// One number field at column 34 of `row`, in light red.
void EditNumber(Door& door, int row, int32_t& value) {
  door.MoveCursor(kValueColumn, row);
  door.SetForeground(kLightRed);
  value = doorkit::NumberFromText(sysop::EditField(door, std::to_string(value), kNumberField, kNumberCharacters));
}

// The four counted statistics of a role, then its average in white.
void EditRole(Door& door, int first_row, RoleStats& stats) {
  const std::size_t shown = std::to_string(stats.average).size();
  EditNumber(door, first_row, stats.games);
  EditNumber(door, first_row + 1, stats.highest);
  EditNumber(door, first_row + 2, stats.lowest);
  EditNumber(door, first_row + 3, stats.sum);
  stats.average = Average(stats.sum, stats.games);
  door.MoveCursor(kValueColumn, first_row + 4);
  door.SetForeground(kWhite);
  door.Write(sysop::Padded(std::to_string(stats.average), shown));  // covers a longer old value
}

// A line below the record, shown for two seconds.
void Tell(Door& door, std::string_view line) {
  door.MoveCursor(1, 15);
  door.SetForeground(kLightRed);
  door.Write(line);
  sysop::ShowFor(door, 2000);
}

// The save: the record at `position` of the file as it is on disk now, if
// that record is still as it was read.
void SavePlayer(Door& door, int position, std::string_view before, const PlayerRecord& player) {
  if (players::PackPlayerRecord(player) == before) return;  // nothing changed: nothing to write
  const std::string told = sysop::SaveUnderLock(
      door, "VEMORECORD", players::kPlayerFileName, "Spieler wurde inzwischen geaendert - bitte neu laden",
      [&](std::string_view now) -> std::optional<std::string> {
        if (RecordCount(now) < position || RecordBytes(now, position) != before) return std::nullopt;
        return WithRecord(now, position, player);
      },
      [](doorkit::LockedFile& file) { players::EnterWaitingResults(file, players::ResultFile::kPlayers); });
  if (!told.empty()) Tell(door, told);
}

// Step 6: show, edit and save the player at `position`, read afresh.
void EditPlayer(Door& door, int position) {
  const std::string file = ReadPlayerFile(door);
  if (position > RecordCount(file)) {
    door.ClearScreen();
    door.SetForeground(kLightRed);
    door.Write("Gibt es NICHT !!!");
    sysop::ShowFor(door, 1000);
    return;
  }
  const std::string before(RecordBytes(file, position));
  PlayerRecord player = players::UnpackPlayerRecord(before);
  ShowPlayer(door, player);

  door.MoveCursor(kValueColumn, 2);
  door.SetForeground(kLightRed);
  const std::string name = sysop::EditField(door, player.Name(), players::kNameLength, kCapitals);
  if (name != player.Name()) player.SetName(name);  // left alone, its bytes stay as they are
  EditRole(door, kMrXRow, player.mrx);
  EditRole(door, kDetectiveRow, player.detective);
  door.WaitKey();
  SavePlayer(door, position, before, player);
}

}  // namespace

int32_t Average(int32_t total, int32_t games) {
  if (games == 0) return 0;
  const int64_t average = int64_t{total} / games;  // C++ division drops the fraction towards zero
  return static_cast<int32_t>(std::clamp<int64_t>(average, INT32_MIN, INT32_MAX));
}

std::string WithRecord(std::string_view file, int position, const PlayerRecord& record) {
  std::string out(file);
  out.replace(static_cast<std::size_t>(position - 1) * kRecordSize, kRecordSize, players::PackPlayerRecord(record));
  return out;
}

void RunPlayerEditor(Door& door) {
  for (;;) {
    bool paged = false;
    const int count = ListPlayers(door, paged);
    const int position = AskPosition(door, count, paged);
    if (position == 0) break;
    EditPlayer(door, position);
    At(door, 1, 23, "fertisch...:-)");
    sysop::ShowThenGoOn(door, 1000);  // the list would cover it at once
  }
  sysop::ShowEnding(door, kTitle, "VEMORECORD");
}

}  // namespace record
