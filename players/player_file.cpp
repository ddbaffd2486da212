// Start-up scan and game-end statistics of PLAYERS.DAT.
#include "players/player_file.h"

#include <cerrno>
#include <cstring>

#include "doorkit/cp437.h"
#include "doorkit/data_refusal.h"
#include "doorkit/door.h"
#include "doorkit/errors.h"
#include "doorkit/sharedfile.h"
#include "players/results.h"

namespace players {
namespace {

using doorkit::operator""_cp;

// Wrapping 32-bit addition, as the statistics fields are plain 32-bit words.
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void ShowUnreadable(doorkit::Door& door) {
  door.SetBackground(0);
  door.SetForeground(12);
  door.MoveCursor(10, 10);
  door.Write("Die Spielerdatei PLAYERS.DAT kann nicht gelesen werden !"_cp);
  door.SetForeground(14);
  door.MoveCursor(10, 12);
  door.Write("Bitte informiere den Sysop."_cp);
  door.Pause(3000);
}

void ShowScanLine(doorkit::Door& door, std::size_t count) {
  door.SetForeground(14);
  door.MoveCursor(10, 10);
  door.Write("NOW Scanning Player Database : "_cp);
  door.SetForeground(12);
  door.Write(static_cast<long long>(count));
  door.SetForeground(14);
  door.WriteLn(" players in file"_cp);
}

}  // namespace

void ScanAtStartup(doorkit::Door& door, const std::string& caller_name, PlayerSession& session) {
  door.ClearScreen();
  session.caller_name = caller_name;
  session.position = 0;
  session.logon_record = PlayerRecord{};

  std::size_t count = 0;
  bool added = false;
  try {
    int err = 0;
    auto file = doorkit::LockedFile::Open(kPlayerFileName, doorkit::LockedFile::Create::kNo, &err);
    if (!file && err == ENOENT)
      file = doorkit::LockedFile::Open(kPlayerFileName, doorkit::LockedFile::Create::kIfMissing, &err);
    if (!file) {
      // Creating the file anew here would wipe every player.
      ShowUnreadable(door);
      throw doorkit::EndProgram(0, std::string("PLAYERS.DAT cannot be opened: ") + std::strerror(err));
    }
    // Results of finished games come first: a killed door may have left some.
    EnterWaitingResults(*file, ResultFile::kPlayers);
    std::vector<PlayerRecord> records = ParsePlayerFile(file->ReadAll());
    count = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].Name() == caller_name) {
        session.position = static_cast<int>(i + 1);
        session.logon_record = records[i];
      }
    }
    if (session.position == 0) {
      PlayerRecord r;
      r.number = static_cast<int16_t>(records.size() + 1);
      r.SetName(caller_name);
      records.push_back(r);
      file->Rewrite(SerializePlayerFile(records));
      session.position = static_cast<int>(records.size());
      session.logon_record = r;
      added = true;
    }
  } catch (const doorkit::NotPlainFile& refused) {
    // Never read or replaced: the sysop has to see to it first.
    door.SetBackground(0);
    door.SetForeground(12);
    door.MoveCursor(10, 10);
    doorkit::ReportNotPlainFile(door, refused);
    door.Pause(3000);
    throw doorkit::EndProgram(0, "");
  }  // the lock is dropped before anything is shown

  for (std::size_t i = 1; i <= count; ++i) ShowScanLine(door, i);
  if (added) {
    door.SetForeground(14);
    door.MoveCursor(10, 10);
    door.Write("NOW Scanning Player Database : "_cp);
    door.MoveCursor(10, 14);
    door.Write("Welcome to VEMO FANG : "_cp);
    door.WriteData(session.logon_record.Name());
    door.Write("  NEW PLAYER ! "_cp);
    door.Pause(3000);
  }
}

bool ApplyGameResult(std::vector<PlayerRecord>& records, const std::string& name, int16_t score,
                     Role role) {
  bool changed = false;
  if (name.empty()) return false;  // an empty name matches no record
  const int32_t s = score;
  for (auto& record : records) {
    if (record.Name() != name) continue;
    RoleStats& st = StatsFor(record, role);
    st.games = Add(st.games, 1);
    st.sum = Add(st.sum, s);
    if (st.games == 1) {
      st.highest = s;
      st.lowest = s;
      st.average = s;
    } else if (st.games > 1) {
      if (s > st.highest) st.highest = s;
      if (s < st.lowest) st.lowest = s;
      st.average = st.sum / st.games;  // C++ division truncates toward zero
    }
    changed = true;
  }
  return changed;
}

void UpdateStatistics(const std::array<SlotResult, 6>& slots) {
  auto file = doorkit::LockedFile::Open(kPlayerFileName, doorkit::LockedFile::Create::kNo);
  if (!file) return;
  EnterWaitingResults(*file, ResultFile::kPlayers);
  std::vector<PlayerRecord> records = ParsePlayerFile(file->ReadAll());
  bool changed = false;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Role role = i == 0 ? Role::kMrX : Role::kDetective;
    changed |= ApplyGameResult(records, slots[i].name, slots[i].score, role);
  }
  if (!changed) return;
  try {
    file->Rewrite(SerializePlayerFile(records));
  } catch (const doorkit::RuntimeError&) {
    // Not writable: the game is not counted, the file keeps its old version.
  }
}

}  // namespace players
