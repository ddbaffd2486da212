/*
 * Builds the notes a finished game leaves, reads them back and enters them into the player file or
 * a best list. ResultNotes makes names and texts that NoteGame and ParseResultNote take back.
 * EnterWaitingResults collects one target's notes by name and compares the target's fingerprint
 * with the pair in each note to choose between entering, removing and dropping it. The order is
 * fixed: store the prepared note, rewrite the target, remove the note. The lock must be held
 * throughout, since the contents read must still be the contents replaced.
 */
#include "players/results.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "players/best_lists.h"
#include "players/player_record.h"

namespace players {
namespace {

constexpr std::string_view kHeader = "VEMO-RESULTS 1\n";

struct Target {
  ResultFile file;
  std::string_view extension;
  const char* name;
};
constexpr Target kTargets[] = {{ResultFile::kPlayers, ".PLY", kPlayerFileName},
                               {ResultFile::kMrXList, ".MYS", kMysListName},
                               {ResultFile::kDetectiveList, ".DET", kDetListName}};

const Target& TargetOf(ResultFile file) {
  for (const Target& t : kTargets)
    if (t.file == file) return t;
  return kTargets[0];
}

// Takes lower case only, as Hex writes it. An empty text passes, so the callers check the length
// as well.
bool IsHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

/// The game number of a note's name for `target` (".GAME0007.<16 hex>.PLY"), or 0.
int NoteGame(std::string_view name, const Target& target) {
  // The length is 30: nine characters up to the game number's end, a dot, 16 hex digits and a
  // four-character extension. It is tested first, so name[9] and the substr calls stay within the
  // name.
  if (name.size() != 1 + 8 + 1 + 16 + 4 || !name.starts_with(".GAME") || name[9] != '.' ||
      !name.ends_with(target.extension) || !IsHex(name.substr(10, 16)))
    return 0;
  int number = 0;
  // The number 0000 comes out as 0, which the callers take as no note.
  for (char c : name.substr(5, 4)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Gives four digits for 0 to 99, the width NoteGame expects: 7 becomes 0007 and 42 becomes 0042.
std::string Digits(int game_number) { return (game_number < 10 ? "000" : "00") + std::to_string(game_number); }

std::string Hex(uint64_t v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(16, '0');
  // Filled from the right with leading zeros kept, because ParseResultNote accepts a P line only
  // at its full width of 35 characters.
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 15];
  return s;
}

bool ParseHex(std::string_view s, uint64_t& v) {
  if (s.size() != 16 || !IsHex(s)) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  return ec == std::errc() && end == s.data() + s.size();
}

/// The file's new contents with the note's results entered.
std::string Enter(ResultFile target, std::string_view contents, const std::vector<SlotResult>& results) {
  if (target == ResultFile::kPlayers) {
    std::vector<PlayerRecord> records = ParsePlayerFile(contents);
    // Results are in slot order, so index 0 is Mr. X. The list notes hold one role each and need
    // no such choice.
    for (std::size_t i = 0; i < results.size(); ++i)
      ApplyGameResult(records, results[i].name, results[i].score, i == 0 ? Role::kMrX : Role::kDetective);
    return SerializePlayerFile(records);
  }
  std::vector<BestListEntry> entries;
  // A line end or Ctrl-Z in a name would split or end the list file.
  for (const SlotResult& r : results) entries.push_back({doorkit::BlankControls(r.name), ScoreLine(r.score)});
  return SerializeBestList(EnterIntoList(ParseBestList(contents), entries));
}

}  // namespace

// Prepared notes keep this value on disk, so a changed calculation would make them match neither
// state and be dropped.
uint64_t Fingerprint(std::string_view contents) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Without the cast, bytes above 127 would be sign-extended where char is signed and give another
  // value there.
  for (char c : contents) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h ^ (static_cast<uint64_t>(contents.size()) * 0x9E3779B97F4A7C15ull);
}

// The name's length goes before the name, so a line end inside a name does not confuse the reader:
// Otto Wal with 1800 gives "S 1800 8" and then the name.
std::string ResultNoteText(const ResultNote& note) {
  std::string out(kHeader);
  for (const SlotResult& r : note.results)
    out += "S " + std::to_string(r.score) + " " + std::to_string(r.name.size()) + "\n" + r.name + "\n";
  if (note.prepared) out += "P " + Hex(note.prepared->first) + " " + Hex(note.prepared->second) + "\n";
  return out + "E\n";
}

std::optional<ResultNote> ParseResultNote(std::string_view bytes) {
  if (!bytes.starts_with(kHeader)) return std::nullopt;
  bytes.remove_prefix(kHeader.size());
  ResultNote note;
  for (;;) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos || nl > 64) return std::nullopt;
    const std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl + 1);
    if (line == "E") break;
    // A second P line fails this test and is then refused below, as it does not start with "S "
    // either.
    if (line.starts_with("P ") && line.size() == 2 + 16 + 1 + 16 && line[18] == ' ' && !note.prepared) {
      uint64_t before = 0, after = 0;
      if (!ParseHex(line.substr(2, 16), before) || !ParseHex(line.substr(19), after)) return std::nullopt;
      note.prepared = std::pair{before, after};
      continue;
    }
    if (!line.starts_with("S ") || note.prepared || note.results.size() >= 6) return std::nullopt;
    const std::string_view numbers = line.substr(2);
    const std::size_t blank = numbers.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    int score = 0;
    std::size_t length = 0;
    auto a = std::from_chars(numbers.data(), numbers.data() + blank, score);
    auto b = std::from_chars(numbers.data() + blank + 1, numbers.data() + numbers.size(), length);
    // Both numbers must use up their whole text. The length is checked against 24 before 1 is
    // added, so a huge value cannot wrap around, and the score is checked before it is narrowed to
    // 16 bits.
    if (a.ec != std::errc() || a.ptr != numbers.data() + blank || b.ec != std::errc() ||
        b.ptr != numbers.data() + numbers.size() || score < -32768 || score > 32767 || length > kNameLength ||
        bytes.size() < length + 1 || bytes[length] != '\n')
      return std::nullopt;
    note.results.push_back({std::string(bytes.substr(0, length)), static_cast<int16_t>(score)});
    bytes.remove_prefix(length + 1);
  }
  if (!bytes.empty() || note.results.empty()) return std::nullopt;
  return note;
}

std::vector<std::pair<std::string, std::string>> ResultNotes(int game_number,
                                                             const std::array<SlotResult, 6>& slots) {
  const std::string stem = ".GAME" + Digits(game_number) + "." + doorkit::RandomDigits();
  ResultNote all, mr_x, detectives;
  all.results.assign(slots.begin(), slots.end());
  // Cut before the split, so all three notes carry the same names and the reader's limit of 24
  // holds.
  for (SlotResult& r : all.results) r.name = r.name.substr(0, kNameLength);
  mr_x.results = {all.results.front()};
  detectives.results.assign(all.results.begin() + 1, all.results.end());
  return {{stem + ".PLY", ResultNoteText(all)},
          {stem + ".MYS", ResultNoteText(mr_x)},
          {stem + ".DET", ResultNoteText(detectives)}};
}

// Looks at names only, so a note that is unreadable or still held back by its journal counts too.
bool ResultsWaiting(ResultFile target_file) {
  const Target& target = TargetOf(target_file);
  for (const std::string& name : doorkit::DirectoryEntries("."))
    if (NoteGame(name, target) != 0) return true;
  return false;
}

EntryResult EnterWaitingResults(doorkit::LockedFile& file, ResultFile target_file) {
  const Target& target = TargetOf(target_file);
  std::vector<std::string> notes;
  for (std::string& name : doorkit::DirectoryEntries("."))
    if (NoteGame(name, target) != 0) notes.push_back(std::move(name));
  std::sort(notes.begin(), notes.end());

  EntryResult done;
  for (const std::string& name : notes) {
    // A game whose step is still being stored: its notes are not yet
    // results (the step may yet be taken back).
    if (doorkit::FindPath(".GAME" + Digits(NoteGame(name, target)) + ".JNL")) continue;
    std::optional<std::string> bytes;
    try {
      bytes = doorkit::ReadSharedFile(name);
    } catch (const doorkit::NotPlainFile&) {
      continue;  // not ours: left alone
    }
    if (!bytes) continue;  // taken back meanwhile
    std::optional<ResultNote> note = ParseResultNote(*bytes);
    // Read afresh for each note, because the note before it may just have changed the file.
    const std::string contents = file.ReadAll();
    const uint64_t now = Fingerprint(contents);
    // Tested before the "before" fingerprint. If entering changed nothing, both fingerprints are
    // equal and the note simply goes.
    if (note && note->prepared && now == note->prepared->second) {
      doorkit::RemoveSharedFile(name);  // it is in: a kill came before the note went
      continue;
    }
    // An unprepared note has no fingerprint to compare and goes on to be entered.
    if (!note || (note->prepared && now != note->prepared->first)) {
      doorkit::RemoveSharedFile(name);
      ++done.dropped;
      continue;
    }
    const std::string next = Enter(target.file, contents, note->results);
    // The prepared note must be stored before the target is written. The other way round, a kill
    // in between would leave an unprepared note beside a file that already has its results, and
    // they would be entered again.
    note->prepared = std::pair{now, Fingerprint(next)};
    int err = 0;
    if (!doorkit::RewriteShared(name, ResultNoteText(*note), &err))
      doorkit::ThrowIoError(err, true, "preparing " + name);
    file.Rewrite(next);
    doorkit::RemoveSharedFile(name);
    // Counts notes, not results: a .PLY note with six results adds 1.
    ++done.entered;
  }
  return done;
}

std::optional<EntryResult> EnterWaitingResults(ResultFile target_file, int* err) {
  const Target& target = TargetOf(target_file);
  using doorkit::LockedFile;
  int e = 0;
  auto file = LockedFile::Open(target.name, LockedFile::Create::kNo, &e);
  // Only a best list is created, and only when the first attempt failed because the file is
  // missing; other errors go back to the caller.
  if (!file && e == ENOENT && target.file != ResultFile::kPlayers)
    file = LockedFile::Open(target.name, LockedFile::Create::kIfMissing, &e);
  if (err != nullptr) *err = e;
  if (!file) return std::nullopt;
  return EnterWaitingResults(*file, target.file);
}

}  // namespace players
