#include "games/start_join.h"
#include "games/start_join_view.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "doorkit/terminal/cp437.h"
#include "doorkit/files/filesystem.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/children.h"
#include "doorkit/testing/fakes.h"
#include "games/directory.h"
#include "games/logbook.h"
#include "games/test_support.h"

namespace games {
namespace {

using doorkit::testing::InChildren;

using doorkit::operator""_cp;
using testing::WriteGame;

const std::string kMe = "Hans Meier";
const Limits kRoomy{80, 80, 80};
const doorkit::DateTime kMorning{1994, 3, 5, 6, 9, 5, 0, 0};

std::string Rule() { return std::string(82, '\xC4'); }

class StartJoin : public testing::InTempDir {
 protected:
  doorkit::testing::DoorHarness h;
  void SetUp() override {
    InTempDir::SetUp();
    h.clock().Set(kMorning);
  }
  std::string Row22(int len) { return h.screen().Text(22, 11, len); }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
      if (e.path().filename() != doorkit::kDirectoryLockName) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Game Loaded(int number) {
    Game g;
    EXPECT_TRUE(Load(g, number));
    return g;
  }
};

TEST_F(StartJoin, StartCreatesTheFourFiles) {
  h.random().Push(41);
  h.Type("x");
  h.Type("x");
  StartGame(h.door(), kMe, {1, 1, 1});
  std::string sent = h.TakeSent();
  EXPECT_NE(sent.find("Spiel : 1 ist initialisiert"), std::string::npos);
  EXPECT_EQ(Row22(47), "Hans Meier, du bist Spieler Nr.1 in diesem Game");
  EXPECT_EQ(h.screen().At(11, 22).attr, 0x72);

  Game g = Loaded(1);
  EXPECT_EQ(g.player_count, 1);
  GameSlot want;
  want.slot = 1;
  want.name = kMe;
  want.town = 42;
  want.tickets = {4, 7, 12, 2};
  EXPECT_EQ(g.Slot(1), want);
  EXPECT_EQ(ReadFile("GAME0001.LOG"), std::string("Fahrtenbuch für Spiel : 1\r\n"_cp) + std::string(26, '\xC4') +
                                          "\r\nHans Meier initialisiert Spiel am 5.3.1994 um 9:05 Uhr\r\n");
  EXPECT_EQ(ReadFile("GAME0001.MSG"), std::string("Messagebuch für Spiel : 1\r\n"_cp) + std::string(26, '\xC4') + "\r\n");
  EXPECT_EQ(ReadFile("GAME0001.TIM"), " ");

  // The one game now fills MAXGAMES = 1.
  h.Type("x");
  StartGame(h.door(), "Eva Hai", {1, 1, 1});
  EXPECT_EQ(Row22(28), "nur 1 aktive Spiele erlaubt!");
  EXPECT_EQ(Files(), (std::vector<std::string>{"GAME0001.DAT", "GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM"}));
}

TEST_F(StartJoin, StartTakesTheLowestFreeNumber) {
  for (int n = 1; n <= 11; ++n) WriteGame(n, {"X"});
  WriteGame(13, {"X"});
  WriteFile("GAME0012.LOG", "left over from an old game\r\n");
  h.Type("x");
  h.Type("x");
  StartGame(h.door(), kMe, kRoomy);
  EXPECT_NE(h.TakeSent().find("Spiel : 12 ist initialisiert"), std::string::npos);
  EXPECT_EQ(Loaded(12).Slot(1).name, kMe);
  EXPECT_EQ(ReadFile("GAME0012.LOG").find("left over"), std::string::npos);
}

TEST_F(StartJoin, StartRefusedWhenAllNumbersAreUsed) {
  for (int n = 1; n <= 80; ++n) WriteGame(n, {"X"});
  h.Type("x");
  StartGame(h.door(), kMe, {100, 100, 100});
  EXPECT_EQ(Row22(34), "Alle 80 Spielnummern sind belegt !");
  EXPECT_FALSE(Exists("GAME0081.DAT"));
  EXPECT_EQ(Files().size(), 4 * 80u);
}

TEST_F(StartJoin, NoStartWhereTheFileSystemKeepsLocksToThisMachine) {
  // The working directory's device as an sshfs mount.
  struct stat st {};
  ASSERT_EQ(::stat(".", &st), 0);
  std::ofstream("mounts") << "1 0 " << major(st.st_dev) << ":" << minor(st.st_dev)
                          << " / /bbs rw - fuse.sshfs sysop@host:/bbs rw,user_id=0\n";
  doorkit::SetMountTableForTesting("mounts");
  h.Type(" ");
  StartGame(h.door(), kMe, kRoomy);
  doorkit::SetMountTableForTesting("");
  EXPECT_EQ(Row22(65), "Netzlaufwerk ohne Sperren - keine neuen Spiele - Informiere Sysop");
  EXPECT_FALSE(GameExists(1));
  EXPECT_NE(h.Log().find("fuse.sshfs sysop@host:/bbs on /bbs (network file system): locks NOT shared"), std::string::npos)
      << h.Log();
}

// A game record that cannot be created is no started game: the caller is
// told, and no logbook, message book or travel record is written.
TEST_F(StartJoin, StartThatCannotCreateItsRecordSaysSo) {
  std::filesystem::path gone = dir_ / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);  // the working directory no longer exists
  h.Type("x");
  StartGame(h.door(), kMe, kRoomy);
  EXPECT_EQ(Row22(51), "Spiel kann nicht angelegt werden - Informiere Sysop");
  std::filesystem::current_path(dir_);
  EXPECT_TRUE(Files().empty());
}

// A start whose number another start took meanwhile (its record appears
// while this one writes the companions) fails, and removes the files it
// made, not the one that was there before.
void RecordAppears(int step) {
  if (step == 0 && !std::filesystem::exists("GAME0001.DAT")) std::ofstream("GAME0001.DAT") << "the other start's";
}
TEST_F(StartJoin, AStartThatFailsRemovesOnlyTheFilesItMade) {
  std::ofstream("GAME0001.LOG") << "left by a start before\r\n";
  doorkit::SetRewriteStepHook(RecordAppears);
  h.Type("x");
  StartGame(h.door(), kMe, kRoomy);
  doorkit::SetRewriteStepHook(nullptr);
  EXPECT_EQ(Row22(51), "Spiel kann nicht angelegt werden - Informiere Sysop");
  EXPECT_EQ(Files(), (std::vector<std::string>{"GAME0001.DAT", "GAME0001.LOG"}));
}

// Limits of start and join with their texts; a refusal writes nothing.
TEST_F(StartJoin, Limits) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> games;
    std::vector<int> moves;  // slot 1's move number per game
    Limits limits;
    bool join;
    std::string text;  // empty: not refused
  } cases[] = {
      {"games", {{"A"}, {"B"}}, {0, 0}, {2, 5, 5}, false, "nur 2 aktive Spiele erlaubt!"},
      {"init", {{kMe}}, {0}, {5, 1, 5}, false, "Du darfst nur 1 Spiele starten !"},
      {"init does not stop joining", {{kMe}, {"A"}}, {0, 0}, {5, 1, 5}, true, ""},
      {"player start, finished game counts", {{kMe}, {"A", kMe}}, {26, 0}, {5, 5, 2}, false,
       "Du darfst nur in 2 Spielen mitspielen !"},
      {"player join", {{"A", kMe}, {kMe}, {"B"}}, {0, 26, 0}, {5, 5, 2}, true,
       "Du darfst bloss in 2 Spielen mitspielen !"},
      {"zero", {}, {}, {0, 0, 0}, false, "nur 0 aktive Spiele erlaubt!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (std::size_t i = 0; i < c.games.size(); ++i) WriteGame(static_cast<int>(i + 1), c.games[i], {c.moves[i]});
    std::vector<std::string> before = Files();
    if (c.join) {
      if (c.text.empty()) h.Type(std::to_string(c.games.size()) + "\r");
      h.Type("x");
      JoinGame(h.door(), kMe, c.limits);
    } else {
      h.Type("x");
      StartGame(h.door(), kMe, c.limits);
    }
    if (c.text.empty()) {
      EXPECT_EQ(Loaded(static_cast<int>(c.games.size())).Slot(2).name, kMe);
      continue;
    }
    EXPECT_EQ(Row22(static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(StartJoin, JoinsFillTheGameAndTheLogbook) {
  WriteGame(3, {"Otto Wal"});
  WriteFile("GAME0003.LOG", "start\r\n");
  const char* joiners[] = {"D Zwei", "D Drei", "D Vier", "D Fuenf", "D Sechs"};
  for (int k = 2; k <= 6; ++k) {
    h.random().Push(k);  // town k + 1
    h.Type("3\r");
    h.Type("x");
    JoinGame(h.door(), joiners[k - 2], kRoomy);
    std::string you = std::string(joiners[k - 2]) + ", du bist Spieler Nr." + std::to_string(k) + " in diesem Game";
    EXPECT_EQ(Row22(static_cast<int>(you.size())), you);
    Game g = Loaded(3);
    EXPECT_EQ(g.player_count, k);
    GameSlot want;
    want.slot = static_cast<uint8_t>(k);
    want.name = joiners[k - 2];
    want.town = static_cast<uint8_t>(k + 1);
    want.tickets = {4, 9, 12, 0};
    EXPECT_EQ(g.Slot(k), want);
    EXPECT_EQ(g.Slot(1).name, "Otto Wal");
  }
  std::string log = "start\r\n";
  for (const char* name : joiners) log += std::string(name) + " beschliesst am 5.3.1994 um 9:05 Uhr mitzuspielen\r\n";
  log += Rule() + "\r\nDas Spiel kann beginnen, der Unbekannte muss den ersten Zug machen\r\n" + Rule() + "\r\n";
  EXPECT_EQ(ReadFile("GAME0003.LOG"), log);

  // A seventh caller finds the game running.
  h.Type("3\r");
  h.Type("x");
  JoinGame(h.door(), "Zu Spaet", kRoomy);
  EXPECT_EQ(Row22(23), "Spiel läuft bereits :-)"_cp);
  EXPECT_EQ(Loaded(3).player_count, 6);
  EXPECT_EQ(ReadFile("GAME0003.LOG"), log);
}

TEST_F(StartJoin, JoinRefusals) {
  WriteGame(1, {"Otto Wal", kMe});
  WriteGame(2, {"Otto Wal", kMe, "C", "D", "E", "F"});
  h.Type("1\r");
  h.Type("x");
  JoinGame(h.door(), kMe, kRoomy);
  EXPECT_EQ(Row22(40), "In diesem Spiel spielst du schon mit :-)");
  h.Type("1\r");
  h.Type("x");
  JoinGame(h.door(), "hans meier", kRoomy);  // another spelling is another player
  EXPECT_EQ(Loaded(1).Slot(3).name, "hans meier");
  h.Type("2\r");
  h.Type("x");
  JoinGame(h.door(), kMe, kRoomy);  // full comes first, even for a player of it
  EXPECT_EQ(Row22(23), "Spiel läuft bereits :-)"_cp);

  // A missing game: the not-found message, then back without a wait.
  h.Type("9\r");
  JoinGame(h.door(), kMe, kRoomy);
  EXPECT_NE(h.TakeSent().find("Dieses Spiel gibt es nicht ! "), std::string::npos);
  EXPECT_FALSE(Exists("GAME0009.DAT"));
}

// While a record cannot be read, the caller's games cannot be counted: no
// start and no join is written on a count that may be short.
TEST_F(StartJoin, NoStartOrJoinWhileARecordCannotBeRead) {
  WriteGame(1, {kMe});
  WriteGame(2, {"Otto Wal"});
  const std::vector<std::string> before = Files();
  const std::string record = ReadFile("GAME0002.DAT");
  {
    testing::FailReadsOf failing("GAME0001.DAT", EIO);
    StartGame(h.door(), kMe, {80, 1, 80});  // he may start one game: game 1 is his
    EXPECT_EQ(Row22(40), "Die Spiele können gerade nicht gelesen w"_cp);
    EXPECT_EQ(Files(), before);
  }
  {
    // The game he joins cannot be read when the join counts and locks it.
    testing::FailReadsOf failing("GAME0002.DAT", ENOTCONN);
    h.Type("2\r");
    JoinGame(h.door(), kMe, kRoomy);
    EXPECT_NE(h.TakeSent().find("kann gerade nicht gelesen werden"), std::string::npos);
    EXPECT_EQ(ReadFile("GAME0002.DAT"), record);
  }
  h.Type("x");
  h.Type("x");
  StartGame(h.door(), kMe, {80, 2, 80});
  EXPECT_NE(h.TakeSent().find("Spiel : 3 ist initialisiert"), std::string::npos);
}

// A record that is no whole game record is never joined: torn by a crash
// (a joiner of 20 bytes once became Mr. X), slots out of their order, more
// than six slots, nothing at all. The file stays as it was.
TEST_F(StartJoin, DamagedRecordsAreNeverJoined) {
  WriteGame(4, {"Otto Wal", "B"});
  const std::string whole = ReadFile("GAME0004.DAT");
  std::string swapped = whole.substr(kSlotSize) + whole.substr(0, kSlotSize);
  WriteGame(7, {"A", "B", "C", "D", "E", "F"});
  const std::string seven = ReadFile("GAME0007.DAT") + whole.substr(0, kSlotSize);
  for (const std::string& bytes : {whole.substr(0, 20), whole + std::string(10, 'z'), swapped, seven,
                                   std::string()}) {
    WriteFile("GAME0004.DAT", bytes);
    h.Type("4\r");
    JoinGame(h.door(), kMe, kRoomy);
    EXPECT_EQ(Row22(41), "Spiel 4 ist besch\x84" "digt - Informiere Sysop") << bytes.size();
    EXPECT_EQ(ReadFile("GAME0004.DAT"), bytes);
    EXPECT_EQ(ReadFile("GAME0004.LOG"), "Fahrtenbuch\r\n");
  }
  EXPECT_NE(h.Log().find("GAME0004.DAT is damaged: refused"), std::string::npos);
}

// Eight nodes start at once with room for three more games: exactly three
// start, each with its four files.
TEST_F(StartJoin, SimultaneousStartsStayWithinMaxGames) {
  WriteGame(2, {"X"});
  EXPECT_TRUE(InChildren(8, [](int i) {
    doorkit::testing::DoorHarness child;
    child.Type("x");
    child.Type("x");
    StartGame(child.door(), "Starter " + std::to_string(i), {4, 80, 80});
  }));
  int games = 0;
  for (int n = 1; n <= 10; ++n) games += Exists(FilesOf(n).dat) ? 1 : 0;
  EXPECT_EQ(games, 4);
  for (int n = 1; n <= 10; ++n) {
    for (const std::string& part : {FilesOf(n).log, FilesOf(n).msg, FilesOf(n).tim})
      EXPECT_EQ(Exists(FilesOf(n).dat), Exists(part)) << part;
  }
}

TEST_F(StartJoin, SimultaneousStartsGetDistinctNumbers) {
  WriteGame(2, {"X"});
  EXPECT_TRUE(InChildren(8, [](int i) {
    doorkit::testing::DoorHarness child;
    child.Type("x");
    child.Type("x");
    StartGame(child.door(), "Starter " + std::to_string(i), kRoomy);
  }));
  std::set<std::string> starters;
  for (int n : {1, 3, 4, 5, 6, 7, 8, 9}) {
    Game g = Loaded(n);
    ASSERT_EQ(g.player_count, 1) << n;
    starters.insert(g.Slot(1).name);
    std::string log = ReadFile(FilesOf(n).log);
    EXPECT_NE(log.find(g.Slot(1).name + " initialisiert"), std::string::npos) << n;
    EXPECT_NE(log.find("Spiel : " + std::to_string(n) + "\r\n"), std::string::npos);
  }
  EXPECT_EQ(starters.size(), 8u);
  EXPECT_FALSE(Exists("GAME0010.DAT"));
}

TEST_F(StartJoin, SimultaneousJoinsNeverMakeASeventhSlot) {
  WriteGame(5, {"Otto Wal"});
  WriteFile("GAME0005.LOG", "");
  EXPECT_TRUE(InChildren(9, [](int i) {
    doorkit::testing::DoorHarness child;
    child.Type("5\r");
    child.Type("x");
    JoinGame(child.door(), "Joiner " + std::to_string(i), kRoomy);
  }));
  std::string bytes = ReadFile("GAME0005.DAT");
  ASSERT_EQ(bytes.size(), 6 * kSlotSize);
  Game g = Loaded(5);
  std::set<std::string> names;
  for (int k = 2; k <= 6; ++k) {
    EXPECT_EQ(g.Slot(k).slot, k);
    names.insert(g.Slot(k).name);
  }
  EXPECT_EQ(names.size(), 5u);
  std::string log = ReadFile("GAME0005.LOG");
  int joins = 0;
  for (std::size_t p = 0; (p = log.find(" mitzuspielen\r\n", p)) != std::string::npos; ++p) ++joins;
  EXPECT_EQ(joins, 5);
  // The start of play is announced once, after the fifth join line.
  std::size_t begins = log.find("Das Spiel kann beginnen");
  ASSERT_NE(begins, std::string::npos);
  EXPECT_EQ(log.find("Das Spiel kann beginnen", begins + 1), std::string::npos);
  EXPECT_GT(begins, log.rfind(" mitzuspielen"));
}

// One name on two nodes at once: the limits are counted under the lock that
// the start or join holds, so they hold across nodes.
TEST_F(StartJoin, OneCallerOnSeveralNodesStaysWithinHisLimits) {
  for (int n = 1; n <= 4; ++n) WriteGame(n, {"Mr X " + std::to_string(n)});
  EXPECT_TRUE(InChildren(4, [](int i) {
    doorkit::testing::DoorHarness child;
    child.Type(std::to_string(i + 1) + "\r");
    child.Type("x");
    JoinGame(child.door(), kMe, {80, 80, 2});
  }));
  int joined = 0;
  for (int n = 1; n <= 4; ++n) joined += Loaded(n).SlotOf(kMe) != 0 ? 1 : 0;
  EXPECT_EQ(joined, 2);

  EXPECT_TRUE(InChildren(4, [](int) {
    doorkit::testing::DoorHarness child;
    child.Type("x");
    child.Type("x");
    StartGame(child.door(), "Eva Hai", {80, 1, 80});
  }));
  int started = 0;
  for (int n = 1; n <= 10; ++n) started += Exists(FilesOf(n).dat) && Loaded(n).Slot(1).name == "Eva Hai";
  EXPECT_EQ(started, 1);
}

// A start on a full disk: its first file cannot be written, so it tells the
// caller and leaves nothing behind.
TEST_F(StartJoin, StartOnAFullDiskLeavesNothing) {
  WriteGame(1, {"Otto Wal"});
  const std::vector<std::string> before = Files();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {40, 40};  // the logbook's first lines do not fit
    setrlimit(RLIMIT_FSIZE, &limit);
    doorkit::testing::DoorHarness child;
    child.Type("x");
    StartGame(child.door(), kMe, kRoomy);
    _exit(child.screen().Text(22, 11, 51) == "Spiel kann nicht angelegt werden - Informiere Sysop" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Files(), before);
}

// Links planted where a game's files should be are refused before anything
// is written: nothing they point to is read, written or created.
TEST_F(StartJoin, PlantedLinksAreRefusedAndLeftAlone) {
  const std::filesystem::path target = dir_ / "outside";
  WriteFile(target.string(), "someone else's file\n");
  std::filesystem::create_symlink(dir_ / "nowhere", "GAME0001.LOG");  // dangling
  h.Type("x");
  EXPECT_THROW(StartGame(h.door(), kMe, kRoomy), doorkit::NotPlainFile);
  EXPECT_FALSE(Exists(dir_ / "nowhere"));
  EXPECT_FALSE(Exists("GAME0001.DAT"));

  std::filesystem::remove("GAME0001.LOG");
  WriteGame(2, {"Otto Wal"});
  std::filesystem::remove("GAME0002.LOG");
  std::filesystem::create_symlink(target, "GAME0002.LOG");
  const std::string record = ReadFile("GAME0002.DAT");
  h.Type("2\r");
  EXPECT_THROW(JoinGame(h.door(), kMe, kRoomy), doorkit::NotPlainFile);
  EXPECT_EQ(ReadFile("GAME0002.DAT"), record);
  EXPECT_EQ(ReadFile(target.string()), "someone else's file\n");
  EXPECT_TRUE(std::filesystem::is_symlink("GAME0002.LOG"));
}

// A lock file this user may not open (mode 000; root opens anything):
// every start and join is refused with a message, and the log names the file.
TEST_F(StartJoin, ALockFileThisUserCannotOpenRefusesWithAMessage) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every file";
  WriteFile(doorkit::kDirectoryLockName, "");
  std::filesystem::permissions(doorkit::kDirectoryLockName, std::filesystem::perms::none);
  WriteGame(2, {"Otto Wal"});
  h.Type("x");
  StartGame(h.door(), kMe, kRoomy);
  EXPECT_EQ(Row22(51), "Spiel kann nicht angelegt werden - Informiere Sysop");
  h.Type("2\rx");
  JoinGame(h.door(), kMe, kRoomy);
  EXPECT_EQ(Row22(54), "Spiel kann nicht gespeichert werden - Informiere Sysop");
  for (const char* what : {"A game could not be started: ", "A game could not be joined: "})
    EXPECT_NE(h.Log().find(std::string(what) + "the directory cannot be locked: .vemofang.lock cannot be opened "
                                                "(Permission denied)"),
              std::string::npos)
        << h.Log();
  EXPECT_FALSE(Exists("GAME0001.DAT"));
  EXPECT_EQ(Loaded(2).player_count, 1);
}

}  // namespace
}  // namespace games
