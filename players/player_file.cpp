// The log-on and the game-end statistics of PLAYERS.DAT.
#include "players/player_file.h"

#include <cerrno>
#include <cstring>

#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"
#include "players/results.h"

namespace players {
namespace {

// Wrapping 32-bit addition, as the statistics fields are plain 32-bit words.
int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

namespace {

// A name without the blanks at either end, in capitals: two names with the
// same key are one caller as two hosts' drop files may write him.
std::string LookAlikeKey(std::string_view name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::string key(name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

}  // namespace

LogOn LogOnPlayer(const std::string& caller_name) {
  LogOn logon;
  int err = 0;
  // A caller who is in the file, with no results waiting for it, changes
  // nothing: a read without the lock sees a whole version (every rewrite is
  // a rename), and saves the lock's round trips on a network file system.
  if (!ResultsWaiting(ResultFile::kPlayers)) {
    if (const std::optional<std::string> bytes = doorkit::ReadSharedFile(kPlayerFileName)) {
      const std::vector<PlayerRecord> records = ParsePlayerFile(*bytes);
      for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].Name() == caller_name) {
          logon.outcome = LogOn::Outcome::kFound;
          logon.position = static_cast<int>(i + 1);
          logon.record = records[i];
        }
      if (logon.position != 0) {
        logon.count = records.size();
        return logon;
      }
    }
  }
  auto file = doorkit::LockedFile::Open(kPlayerFileName, doorkit::LockedFile::Create::kNo, &err);
  if (!file && err == ENOENT)
    file = doorkit::LockedFile::Open(kPlayerFileName, doorkit::LockedFile::Create::kIfMissing, &err);
  if (!file) {
    logon.err = err;
    return logon;
  }
  if (const long long bytes = file->Size(); PlayerFileTooLarge(bytes)) {
    logon.outcome = LogOn::Outcome::kTooLarge;
    logon.count = static_cast<std::size_t>(bytes) / kPlayerRecordSize;
    return logon;
  }
  // Results of finished games come first: a killed door may have left some.
  EnterWaitingResults(*file, ResultFile::kPlayers);
  std::vector<PlayerRecord> records = ParsePlayerFile(file->ReadAll());
  logon.count = records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].Name() == caller_name) {
      logon.outcome = LogOn::Outcome::kFound;
      logon.position = static_cast<int>(i + 1);
      logon.record = records[i];
    }
  }
  if (logon.position == 0) {
    const std::string key = LookAlikeKey(caller_name);
    for (const PlayerRecord& other : records) {
      if (LookAlikeKey(other.Name()) == key) {
        logon.look_alike = other.Name();
        break;
      }
    }
    PlayerRecord r;
    r.number = static_cast<int16_t>(records.size() + 1);
    r.SetName(caller_name);
    records.push_back(r);
    file->Rewrite(SerializePlayerFile(records));
    logon.outcome = LogOn::Outcome::kAdded;
    logon.position = static_cast<int>(records.size());
    logon.record = r;
  }
  return logon;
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
  if (!file || PlayerFileTooLarge(file->Size())) return;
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
