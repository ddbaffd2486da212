/*
 * Carries out a step that touches several files so that an interrupted one can be finished later.
 * StoreStep measures the files to append to, writes the step and those lengths as a journal,
 * applies the changes and removes the journal. CompletePendingStep reads such a journal back
 * through ParseJournal and applies the same changes again. Both append through AppendFrom, which
 * may be repeated without doubling text, and both need the game record's lock held by the caller.
 */
#include "games/journal.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "doorkit/base/errors.h"
#include "doorkit/files/sharedfile.h"

namespace games {
namespace {

// ParseJournal demands exactly this start. If it is changed, a journal still on disk no longer
// parses, and CompletePendingStep removes it with its unfinished step.
constexpr std::string_view kHeader = "VEMO-STEP 1\n";
constexpr std::size_t kMaxJournal = 16 * 1024 * 1024;

/// The three parts a step appends to, with their letters in the journal.
struct Part {
  char letter;
  std::string GameStep::*text;
  long long AppendStart::*start;
  std::string GameFiles::*path;
};
// Every loop over the parts runs through this table, so its order is the order of appends both in
// the journal and on disk.
constexpr Part kParts[] = {
    {'L', &GameStep::logbook, &AppendStart::logbook, &GameFiles::log},
    {'T', &GameStep::travel, &AppendStart::travel, &GameFiles::tim},
    {'M', &GameStep::messages, &AppendStart::messages, &GameFiles::msg},
};

/// Reads the journal's next line (at most 64 characters) as numbers after
/// its letter; false when the bytes are not what a journal holds there.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  // Gives the line without its newline. On failure nothing is consumed.
  bool Line(std::string& line) {
    const std::size_t nl = rest_.find('\n');
    if (nl == std::string_view::npos || nl > 64) return false;
    line = std::string(rest_.substr(0, nl));
    rest_.remove_prefix(nl + 1);
    return true;
  }
  // The length alone decides where the block ends, so its bytes may hold newlines themselves; the
  // newline demanded behind them shows that the length was right. With "abc\n" left, n = 3 passes
  // and n = 2 fails.
  bool Bytes(long long n, std::string& out) {
    if (n < 0 || static_cast<unsigned long long>(n) + 1 > rest_.size() || rest_[static_cast<std::size_t>(n)] != '\n')
      return false;
    out = std::string(rest_.substr(0, static_cast<std::size_t>(n)));
    rest_.remove_prefix(static_cast<std::size_t>(n) + 1);
    return true;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

/// The whole numbers of `text` separated by blanks; false for anything else.
bool Numbers(std::string_view text, std::vector<long long>& out) {
  out.clear();
  while (!text.empty()) {
    if (text.front() != ' ') return false;
    text.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes a minus sign, hence the test for negatives; a number too large for long
    // long comes back as an error in `ec`.
    if (ec != std::errc() || v < 0) return false;
    out.push_back(v);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  return true;
}

/// Appends `text` to the file at `path` so that it holds exactly its first
/// `start` bytes and then `text`, whatever part of it a killed writer got
/// in before. A file that is not there is passed over.
void AppendFrom(const std::string& path, long long start, const std::string& text) {
  auto file = doorkit::LockedFile::Open(path, doorkit::LockedFile::Create::kNo);
  if (!file) return;
  const long long size = file->Size();
  // With start 100 and 20 bytes of text, a file of 120 bytes ending in that text is left alone,
  // while one of 107 is cut to 100 and gets all 20 again. The size is compared first, so substr
  // never starts beyond the end.
  if (size == start + static_cast<long long>(text.size()) && file->ReadAll().substr(static_cast<std::size_t>(start)) == text)
    return;
  file->TruncateTo(start);
  file->Append(text);
}

}  // namespace

std::string JournalName(const GameFiles& files) { return ".GAME" + files.digits + ".JNL"; }

std::string JournalText(const GameStep& step, const AppendStart& start) {
  std::string out(kHeader);
  if (!step.record.empty()) out += "R " + std::to_string(step.record.size()) + "\n" + step.record + "\n";
  for (const Part& part : kParts) {
    const std::string& text = step.*part.text;
    // Empty parts are left out because ParseJournal refuses an entry of length zero.
    if (text.empty()) continue;
    out += std::string("A ") + part.letter + " " + std::to_string(start.*part.start) + " " +
           std::to_string(text.size()) + "\n" + text + "\n";
  }
  // Name and contents follow each other with nothing between; the two lengths part them. Name "AB"
  // with contents "xyz" gives "N 2 3\nABxyz\n".
  for (const auto& [name, contents] : step.notes)
    out += "N " + std::to_string(name.size()) + " " + std::to_string(contents.size()) + "\n" + name + contents + "\n";
  return out + "E\n";
}

std::optional<Journal> ParseJournal(std::string_view bytes) {
  if (bytes.size() > kMaxJournal || !bytes.starts_with(kHeader)) return std::nullopt;
  Reader in(bytes.substr(kHeader.size()));
  Journal journal;
  std::string line;
  std::vector<long long> n;
  for (;;) {
    if (!in.Line(line) || line.empty()) return std::nullopt;
    const char kind = line[0];
    if (kind == 'E' && line.size() == 1) break;
    // A record already filled means a second R entry, which is refused. This works as a test only
    // because empty entries are refused too; the appends below do the same.
    if (kind == 'R') {
      if (!Numbers(std::string_view(line).substr(1), n) || n.size() != 1 || !journal.step.record.empty() ||
          !in.Bytes(n[0], journal.step.record) || journal.step.record.empty())
        return std::nullopt;
    } else if (kind == 'A' && line.size() > 3 && line[1] == ' ') {
      const Part* part = nullptr;
      for (const Part& p : kParts)
        if (p.letter == line[2]) part = &p;
      // In "A T 120 45" the letter stands at index 2 and the numbers start at index 3: the old
      // length, then the length of the text.
      if (part == nullptr || !Numbers(std::string_view(line).substr(3), n) || n.size() != 2 ||
          !(journal.step.*part->text).empty() || !in.Bytes(n[1], journal.step.*part->text) ||
          (journal.step.*part->text).empty())
        return std::nullopt;
      journal.start.*part->start = n[0];
    } else if (kind == 'N') {
      // One newline ends name and contents together, so they are read as one block and split at
      // n[0]. The contents may be empty, the name may not.
      std::string both;
      if (!Numbers(std::string_view(line).substr(1), n) || n.size() != 2 || n[0] == 0 ||
          n[0] + n[1] > static_cast<long long>(kMaxJournal) || !in.Bytes(n[0] + n[1], both))
        return std::nullopt;
      std::string name = both.substr(0, static_cast<std::size_t>(n[0]));
      // Notes are plain names in the working directory.
      if (name.find('/') != std::string::npos || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return std::nullopt;
      journal.step.notes.emplace_back(std::move(name), both.substr(static_cast<std::size_t>(n[0])));
    } else {
      return std::nullopt;
    }
  }
  if (!in.AtEnd()) return std::nullopt;
  return journal;
}

void StoreStep(LockedGame& locked, const GameStep& step) {
  const GameFiles& files = locked.game().files;
  // The length each part has now, where its lines go; a part that is not
  // there gets none.
  AppendStart start;
  // A copy, so that parts whose file is missing can be dropped from it. The journal is written
  // from the copy and therefore names only files that were there.
  GameStep todo = step;
  for (const Part& part : kParts) {
    if ((todo.*part.text).empty()) continue;
    auto file = doorkit::LockedFile::Open(files.*part.path, doorkit::LockedFile::Create::kNo);
    if (file) {
      // Must be taken before anything is appended: both the undoing below and a later completion
      // cut the file back to this length.
      start.*part.start = file->Size();
    } else {
      (todo.*part.text).clear();
    }
  }

  const std::string journal = JournalName(files);
  int err = 0;
  // Nothing has been changed yet, so a failure here needs no undoing.
  if (!doorkit::CreateExclusive(journal, JournalText(todo, start), &err))
    doorkit::ThrowIoError(err, true, "writing " + journal);

  // Only notes this call made itself. One that was already there gives EEXIST, is not listed, and
  // so is not deleted when the step is undone.
  std::vector<std::string> made;
  try {
    for (const Part& part : kParts) {
      if (!(todo.*part.text).empty()) AppendFrom(files.*part.path, start.*part.start, todo.*part.text);
    }
    for (const auto& [name, contents] : todo.notes) {
      if (doorkit::CreateExclusive(name, contents, &err)) made.push_back(name);
      else if (err != EEXIST) doorkit::ThrowIoError(err, true, "writing " + name);
    }
    // The record last: once it is written, the step is whole.
    if (!todo.record.empty()) locked.Rewrite(todo.record);
  } catch (const doorkit::RuntimeError&) {
    // Back to how every file was: the appends cut back, the notes gone.
    for (const Part& part : kParts) {
      if ((todo.*part.text).empty()) continue;
      if (auto file = doorkit::LockedFile::Open(files.*part.path, doorkit::LockedFile::Create::kNo))
        file->TruncateTo(start.*part.start);
    }
    for (const std::string& name : made) doorkit::RemoveSharedFile(name);
    // Goes last in the undoing: if the door is killed before this, the journal is still there and
    // the next opening completes the step instead.
    doorkit::RemoveSharedFile(journal);
    throw;
  }
  // If the door is killed just before this, the completion finds appends, notes and record already
  // in place and only removes the journal.
  doorkit::RemoveSharedFile(journal);
}

std::string CompletePendingStep(doorkit::LockedFile& record, const GameFiles& files) {
  const std::string journal = JournalName(files);
  int err = 0;
  std::optional<std::string> bytes = doorkit::ReadSharedFile(journal, &err);
  if (!bytes) return {};
  std::optional<Journal> parsed = ParseJournal(*bytes);
  // StoreStep changes the game's files only after the journal is written, so a partial journal
  // belongs to a step that has not touched them.
  if (!parsed) {
    doorkit::RemoveSharedFile(journal);
    return journal + " was no whole journal: removed";
  }
  for (const Part& part : kParts) {
    const std::string& text = parsed->step.*part.text;
    if (!text.empty()) AppendFrom(files.*part.path, parsed->start.*part.start, text);
  }
  for (const auto& [name, contents] : parsed->step.notes) {
    // EEXIST means the note was made before the door was killed. Any other error throws and leaves
    // the journal for the next attempt.
    if (!doorkit::CreateExclusive(name, contents, &err) && err != EEXIST)
      doorkit::ThrowIoError(err, true, "writing " + name);
  }
  if (!parsed->step.record.empty() && record.ReadAll() != parsed->step.record) record.Rewrite(parsed->step.record);
  doorkit::RemoveSharedFile(journal);
  return "The step a killed door left in " + journal + " was completed";
}

}  // namespace games
