// A game's results entered into the player file and the best lists exactly
// once, from notes found in every state a kill can leave them in.
#include "players/results.h"

#include <gtest/gtest.h>

#include "doorkit/files/sharedfile.h"
#include "players/best_lists.h"
#include "players/test_support.h"

namespace players {
namespace {

// In slot order, so Otto is Mr. X and the others are detectives. Uwe and Ina tie at 500, and Eva's
// negative score covers the minus sign in a note.
const std::array<SlotResult, 6> kEnd = {{{"Otto Wal", 1800}, {"Eva Hai", -300}, {"Uwe Ast", 500}, {"Ina Kuh", 500},
                                         {"Max Maus", 450}, {"Jo Bock", 200}}};

class Results : public testing::InTempDir {
 protected:
  // Takes every name beginning with .GAME, journals included. Sorted, because a directory iterator
  // promises no order.
  std::vector<std::string> Notes() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename().string().starts_with(".GAME")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads the file anew on each call. The -1 for a missing record keeps it apart from a record
  // with 0 games.
  static int GamesOf(const std::string& name, Role role) {
    for (const PlayerRecord& r : ParsePlayerFile(ReadFile(kPlayerFileName)))
      if (r.Name() == name) return StatsFor(r, role).games;
    return -1;
  }
  // Writes a record with empty statistics for each of the six players. The player file has to
  // exist first, because EnterWaitingResults does not create it.
  void WritePlayers() {
    std::vector<PlayerRecord> records;
    for (const SlotResult& s : kEnd) {
      PlayerRecord r;
      r.SetName(s.name);
      records.push_back(r);
    }
    WriteFile(kPlayerFileName, SerializePlayerFile(records));
  }
};

TEST_F(Results, NotesReadBackAndAnythingElseIsNoNote) {
  auto notes = ResultNotes(7, kEnd);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_TRUE(notes[0].first.starts_with(".GAME0007.") && notes[0].first.ends_with(".PLY"));
  // The first 26 characters are .GAME0007. and the 16 random digits, so only the extension may
  // differ.
  EXPECT_EQ(notes[1].first.substr(0, 26), notes[0].first.substr(0, 26));
  auto all = ParseResultNote(notes[0].second);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->results.size(), 6u);
  EXPECT_EQ(all->results[1].name, "Eva Hai");
  EXPECT_EQ(all->results[1].score, -300);
  EXPECT_EQ(ParseResultNote(notes[1].second)->results.size(), 1u);
  EXPECT_EQ(ParseResultNote(notes[2].second)->results.size(), 5u);
  ResultNote prepared = *all;
  // The values 1 and all bits set check that leading zeros and the full 64 bits survive the hex
  // form.
  prepared.prepared = std::pair{uint64_t{1}, ~uint64_t{0}};
  EXPECT_EQ(ParseResultNote(ResultNoteText(prepared))->prepared, prepared.prepared);
  const std::string text = notes[0].second;
  // In turn: the E line cut off, a byte after the end, no results at all, a score beyond 16 bits,
  // and an empty text.
  for (const std::string& bad : {text.substr(0, text.size() - 2), text + "x", std::string("VEMO-RESULTS 1\nE\n"),
                                 std::string("VEMO-RESULTS 1\nS 99999 1\nx\nE\n"), std::string()})
    EXPECT_FALSE(ParseResultNote(bad)) << bad;
}

TEST_F(Results, ANoteIsEnteredOnceAndGoes) {
  WritePlayers();
  // This list exists but is empty, while the detectives' list is left missing, so both ways of
  // opening a best list are run.
  WriteFile(kMysListName, "");
  for (const auto& [name, contents] : ResultNotes(7, kEnd)) WriteFile(name, contents);
  for (ResultFile target : {ResultFile::kPlayers, ResultFile::kMrXList, ResultFile::kDetectiveList}) {
    auto entered = EnterWaitingResults(target);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->entered, 1);
    // The first call removed the note, so a second call finds nothing to enter.
    EXPECT_EQ(EnterWaitingResults(target)->entered, 0);
  }
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(GamesOf("Otto Wal", Role::kMrX), 1);
  EXPECT_EQ(GamesOf("Eva Hai", Role::kDetective), 1);
  EXPECT_EQ(ParseBestList(ReadFile(kMysListName))[0].name, "Otto Wal");
  // The detectives' list was missing: made with the results.
  EXPECT_EQ(ParseBestList(ReadFile(kDetListName))[0].name, "Uwe Ast");
}

// Every state a kill can leave a note in: entered exactly once.
TEST_F(Results, ANoteFoundAfterAKillIsNeverEnteredTwice) {
  WritePlayers();
  const std::string before = ReadFile(kPlayerFileName);
  const auto notes = ResultNotes(7, kEnd);
  const std::string& ply = notes[0].first;
  ResultNote note = *ParseResultNote(notes[0].second);
  // The file as the note's results make it.
  WriteFile(ply, notes[0].second);
  // A real run supplies the "after" contents, so the fingerprints below are those the code itself
  // would have stored.
  ASSERT_EQ(EnterWaitingResults(ResultFile::kPlayers)->entered, 1);
  const std::string after = ReadFile(kPlayerFileName);
  note.prepared = std::pair{Fingerprint(before), Fingerprint(after)};

  // Each row pairs the player file's contents with a prepared or unprepared note, and gives the
  // games and dropped notes expected. In the last row, 67 zero bytes add one blank record, so the
  // file matches neither fingerprint: the note is dropped and Otto stays at 0 games.
  struct Case {
    const char* killed;
    std::string file;  // PLAYERS.DAT as the kill left it
    bool prepared;
    int games;  // Otto's games as Mr. X afterwards
    int dropped;
  } cases[] = {
      {"before the note was prepared", before, false, 1, 0},
      {"after it was prepared", before, true, 1, 0},
      {"after the player file was written", after, true, 1, 0},
      {"and the file changed by a foreign tool since", before + std::string(67, '\0'), true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.killed);
    // File and note are both written again, so no case depends on the one before it.
    WriteFile(kPlayerFileName, c.file);
    ResultNote left = note;
    if (!c.prepared) left.prepared.reset();
    WriteFile(ply, ResultNoteText(left));
    auto entered = EnterWaitingResults(ResultFile::kPlayers);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->dropped, c.dropped);
    // In the third row the 1 comes from the file itself: the note is removed without being
    // entered, and a second entry would show 2.
    EXPECT_EQ(GamesOf("Otto Wal", Role::kMrX), c.games);
    EXPECT_TRUE(Notes().empty());
  }

  // A note of a game whose step is still being stored waits for it.
  WriteFile(kPlayerFileName, before);
  WriteFile(ply, notes[0].second);
  // Only the journal's presence under this name matters to EnterWaitingResults; it does not read
  // the contents.
  WriteFile(".GAME0007.JNL", "VEMO-STEP 1\nE\n");
  EXPECT_EQ(EnterWaitingResults(ResultFile::kPlayers)->entered, 0);
  EXPECT_EQ(ReadFile(kPlayerFileName), before);
  std::filesystem::remove(".GAME0007.JNL");
  // Succeeds only if the earlier call left the note in place, since nothing writes it again.
  EXPECT_EQ(EnterWaitingResults(ResultFile::kPlayers)->entered, 1);
}

}  // namespace
}  // namespace players
