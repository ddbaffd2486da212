// A league of a hub and three boards, each with its own binkd, on addresses
// that exist only in a network namespace the test makes (10.214.9.1 the
// hub, .2 to .4 the boards, the two ends of one veth pair, both inside).
// binkd polls for real: a game finished on board A reaches board B's
// league after one cycle (vemoliga on A, A polls, vemoliga on the hub, B
// polls, vemoliga on B). Every wait is for a process to end or a file to
// change, and fails when its time runs out. Skipped where this machine
// cannot: not root, no binkd, no network namespaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doorkit/testing/caller.h"
#include "doorkit/testing/work_dir.h"
#include "players/best_lists.h"
#include "players/player_file.h"
#include "utilities/league/league.h"

// posix_spawnp in Process::Start passes this on, so a started program gets the test's own
// environment.
extern char** environ;

namespace league {
namespace {

namespace fs = std::filesystem;

// The limit for one run of vemoliga, for one poll and for the hub's binkd to begin listening; each
// gets the full 30 seconds.
constexpr int kWaitMs = 30'000;

// A file that is not there reads as an empty string, so this can be asked for a log before binkd
// has made it.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the whole text is in the
// file before the next process starts. Binary mode keeps the line ends as given.
void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

bool OnPath(const std::string& program) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"})
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A started program; its end is waited for through a pidfd.
class Process {
 public:
  // Returns nullptr when the program cannot be spawned. A name without a slash, such as ip, is
  // looked up in PATH. The pointers in `args` point into `argv`, which therefore has to live until
  // the spawn call returns.
  static std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const fs::path& cwd,
                                        const fs::path& output) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added. The directory changes only there,
    // so the test's own working directory stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // O_APPEND keeps the output of earlier runs: a board's vemoliga.out and binkd.out collect the
    // text of each start for the failure messages.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Has to follow the open of descriptor 1, because it copies what 1 is at that moment; before
    // it, errors would go to the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return nullptr;
    auto p = std::unique_ptr<Process>(new Process);
    p->pid_ = pid;
    // A pidfd becomes readable when the process ends, so poll can wait for that with a time limit,
    // which waitpid does not offer.
    p->pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return p;
  }
  // A process still running gets SIGTERM and five seconds to end, then SIGKILL. One that Wait has
  // already reaped has pid_ at -1 and is not signalled, since its number may belong to another
  // process by then.
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (Wait(5000) == -2) {
        ::kill(pid_, SIGKILL);
        Wait(5000);
      }
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  /// The exit code; -1 for a signal; -2 when it still runs after `ms`.
  int Wait(int ms) {
    // The process is already reaped: a further call gives the stored code again instead of waiting
    // for a child that is gone.
    if (pid_ <= 0) return code_;
    pollfd p{pidfd_, POLLIN, 0};
    // On a timeout pid_ is kept, so Wait can be called again later; the destructor relies on this
    // after its SIGTERM.
    if (pidfd_ >= 0 && ::poll(&p, 1, ms) == 0) return -2;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }

 private:
  Process() = default;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int code_ = -1;
};

// Waits until `done` holds, woken by every change in `dir`; false when
// `ms` run out first.
template <typename Done>
bool WaitInDir(const fs::path& dir, int ms, Done done) {
  // The watch is set before `done` is asked for the first time. A change that falls between the
  // question and the poll is then queued as an event and not missed.
  const int fd = ::inotify_init1(IN_CLOEXEC);
  ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE);
  // A fixed deadline on the steady clock: each pass waits only for what is left, so many unrelated
  // changes in `dir` cannot stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool ok = done();
  while (!ok) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
      // The events are read only to empty the queue, as poll would otherwise return at once on
      // every pass. What they say does not matter, because `done` looks at the files itself.
      char buffer[4096];
      (void)!::read(fd, buffer, sizeof buffer);
    }
    ok = done();
  }
  ::close(fd);
  return ok;
}

// One machine of the league. The name also decides the league id and the key (see Id and KeyHex),
// and names the board's filebox directory on the hub.
struct Side {
  std::string name;  // hub, a, b, c
  std::string address, node, password;
  fs::path root;
  // Set for board b alone. The empty default lets the other sides leave it out of their
  // initializers.
  fs::path door_dir{};  // the door directory when it is not root/door
  fs::path door() const { return door_dir.empty() ? root / "door" : door_dir; }
  fs::path mail() const { return root / "binkd"; }
};

class LeagueOverBinkd : public ::testing::Test {
 protected:
  // Builds the network first, then the directories and both kinds of configuration, and starts the
  // hub's binkd last, when all it reads is in place.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    if (!OnPath("binkd")) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
    if (!OnPath("ip")) GTEST_SKIP() << "no ip (iproute2)";
    ns_ = "vemo-lg-" + std::to_string(::getpid());
    // Clears a namespace of the same name left by an earlier run that had the same process id;
    // normally there is none, and the result is ignored.
    Run("ip netns del " + ns_ + " 2>/dev/null");
    if (Run("ip netns add " + ns_) != 0) GTEST_SKIP() << "cannot make a network namespace here";
    // TearDown also runs after a skip or a failed assertion in SetUp, and deletes the namespace
    // only when this is set.
    made_ns_ = true;
    const std::string in = "ip -n " + ns_ + " ";
    // Linux delivers traffic between two addresses of the same namespace over lo, and in a new
    // namespace lo is down.
    ASSERT_EQ(Run(in + "link set lo up"), 0);
    ASSERT_EQ(Run(in + "link add vl0 type veth peer name vl1"), 0);
    ASSERT_EQ(Run(in + "addr add 10.214.9.1/24 dev vl0"), 0);
    for (const char* a : {"10.214.9.2/24", "10.214.9.3/24", "10.214.9.4/24"})
      ASSERT_EQ(Run(in + "addr add " + a + " dev vl1"), 0);
    ASSERT_EQ(Run(in + "link set vl0 up && " + in + "link set vl1 up"), 0);

    dir_ = std::make_unique<doorkit::testing::TempDir>("vemo-league");
    // Board B is a whole door installation: its callers look at the league.
    install_b_ =
        std::make_unique<doorkit::testing::DoorInstallation>(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    // The order counts: Hub() takes index 0, and Board() works out its index from the letter. The
    // list has to be complete before the loop below, because BinkdConfig for the hub goes through
    // all the boards.
    sides_ = {{"hub", "10.214.9.1", "1:1/1", "", dir_->dir() / "hub"},
              {"a", "10.214.9.2", "1:1/2", "pass-a", dir_->dir() / "a"},
              {"b", "10.214.9.3", "1:1/3", "pass-b", dir_->dir() / "b", install_b_->dir()},
              {"c", "10.214.9.4", "1:1/4", "pass-c", dir_->dir() / "c"}};
    const std::string vemoliga = std::string(VEMO_BINARY_DIR) + "/door/vemoliga";
    for (const Side& s : sides_) {
      for (const char* d : {"inbound", "tmp", "outbound", "tohub", "boxes"}) fs::create_directories(s.mail() / d);
      fs::create_directories(s.door());
      fs::create_symlink(vemoliga, s.door() / "vemoliga");
      WriteText(s.root / "binkd.cfg", BinkdConfig(s));
    }
    std::string hub_cfg = "ROLE = HUB\r\nLEAGUE = ELBE\r\nINBOUND = " + Hub().mail().string() + "/inbound\r\n";
    // Starts at 1 to pass over the hub. Each round writes the same id and key into the hub's
    // MEMBER line and the board's own file; if they differed, the signatures would not match.
    for (std::size_t i = 1; i < sides_.size(); ++i) {
      const Side& s = sides_[i];
      fs::create_directories(Hub().mail() / "boxes" / s.name);
      hub_cfg += "MEMBER = " + Id(s) + " " + KeyHex(s) + " " + (Hub().mail() / "boxes" / s.name).string() + "\r\n";
      WriteText(s.door() / "vemoliga.cfg", "ROLE = BOARD\r\nLEAGUE = ELBE\r\nBOARD = " + Id(s) +
                                               "\r\nBOARDNAME = Box " + Id(s) + "\r\nKEY = " + KeyHex(s) +
                                               "\r\nINBOUND = " + (s.mail() / "inbound").string() +
                                               "\r\nOUTBOUND = " + (s.mail() / "tohub").string() + "\r\n");
    }
    WriteText(Hub().door() / "vemoliga.cfg", hub_cfg);

    // -s makes this binkd a server only: it answers polls and calls nobody, so files move only
    // when a test calls Poll.
    hub_binkd_ = Process::Start({"ip", "netns", "exec", ns_, "binkd", "-s", (Hub().root / "binkd.cfg").string()},
                                Hub().root, Hub().root / "binkd.out");
    ASSERT_TRUE(hub_binkd_);
    // Without this wait the first poll could come before the port is open and fail. The log lies
    // in the watched directory, so its growth wakes the wait.
    ASSERT_TRUE(WaitInDir(Hub().root, kWaitMs,
                          [&] { return ReadText(Hub().root / "binkd.log").find("listen on") != std::string::npos; }))
        << "the hub's binkd does not listen:\n"
        << ReadText(Hub().root / "binkd.out") << ReadText(Hub().root / "binkd.log");
  }

  void TearDown() override {
    // The server ends before its namespace and, as the fixture's members are destroyed later,
    // before its directories are removed.
    hub_binkd_.reset();
    if (made_ns_) Run("ip netns del " + ns_);
  }

  static int Run(const std::string& command) { return std::system(command.c_str()); }
  // Meant for boards only: any name other than a or b gives BOXC.
  static std::string Id(const Side& s) { return s.name == "a" ? "BOXA" : s.name == "b" ? "BOXB" : "BOXC"; }
  // The names a, b and c are hexadecimal digits themselves, so 64 copies make a valid key: for a,
  // 32 bytes of 0xaa.
  static std::string KeyHex(const Side& s) { return std::string(64, s.name[0]); }
  const Side& Hub() const { return sides_[0]; }
  // Board('b') is 'b' - 'a' + 1 = 2, the third entry, since the hub holds index 0.
  const Side& Board(char which) const { return sides_[static_cast<std::size_t>(which - 'a' + 1)]; }

  // Each side can use the same port because each has its own address. Secure and nonsecure inbound
  // are one directory, so vemoliga has a single place to look.
  std::string BinkdConfig(const Side& s) const {
    std::string cfg = "domain fidonet " + (s.mail() / "outbound").string() + " 1\n" + "address " + s.node +
                      "@fidonet\n" + "sysname \"" + s.name + "\"\nsysop \"Sysop\"\n" +
                      "location \"Test\"\nnodeinfo 115200,TCP,BINKP\n" + "inbound " + (s.mail() / "inbound").string() +
                      "\n" + "inbound-nonsecure " + (s.mail() / "inbound").string() + "\n" + "temp-inbound " +
                      (s.mail() / "tmp").string() + "\n" + "log " + (s.root / "binkd.log").string() +
                      "\nloglevel 4\nconlog 0\n" + "pid-file " + (s.root / "binkd.pid").string() + "\n" +
                      "iport 24554\noport 24554\n";
    if (s.name == "hub") {
      // A dash stands where a board's address would be, so the hub cannot call it. The box is the
      // directory the MEMBER line names: what vemoliga puts there, binkd hands over at that
      // board's next poll.
      for (std::size_t i = 1; i < sides_.size(); ++i)
        cfg += "node " + sides_[i].node + "@fidonet - " + sides_[i].password + " - " +
               (s.mail() / "boxes" / sides_[i].name).string() + " -\n";
    } else {
      // The board's tohub directory is its filebox for the hub and also OUTBOUND in its
      // vemoliga.cfg, which joins the two programs.
      cfg +=
          "node 1:1/1@fidonet -nr " + Hub().address + " " + s.password + " - " + (s.mail() / "tohub").string() + " -\n";
    }
    return cfg;
  }

  // Runs in the door directory, where this side's vemoliga.cfg lies. -3 means it did not start,
  // apart from Wait's -1 and -2.
  int Vemoliga(const Side& s) {
    auto p = Process::Start({(s.door() / "vemoliga").string()}, s.door(), s.root / "vemoliga.out");
    return p ? p->Wait(kWaitMs) : -3;
  }

  // One poll of the hub by a board's binkd, to its end.
  int Poll(const Side& s) {
    // -P queues a poll of the hub's node, and -p makes binkd work off its queue and exit, so the
    // end of the process is the end of the session.
    auto p = Process::Start({"ip", "netns", "exec", ns_, "binkd", "-p", "-P", "1:1/1", (s.root / "binkd.cfg").string()},
                            s.root, s.root / "binkd.out");
    return p ? p->Wait(kWaitMs) : -3;
  }

  std::string ns_;
  bool made_ns_ = false;
  std::unique_ptr<doorkit::testing::TempDir> dir_;
  std::unique_ptr<doorkit::testing::DoorInstallation> install_b_;
  std::vector<Side> sides_;
  // Declared last and so destroyed first, should TearDown not have ended it.
  std::unique_ptr<Process> hub_binkd_;
};

TEST_F(LeagueOverBinkd, AGameFinishedOnBoardAIsInBoardBsLeagueAfterOnePollCycle) {
  // A game ends on board A: the door's own updates of the player file
  // and the best lists.
  const fs::path home = fs::current_path();
  // The calls below name their files without a directory, so they work on whichever door is
  // current. The old directory is restored once they are done.
  fs::current_path(Board('a').door());
  WriteText("VEMOFANG.MYS", "");
  WriteText("VEMOFANG.DET", "");
  // Slot 0 plays Mr. X and slots 1 to 5 the detectives. It is everybody's first game, so the
  // average equals the score: 850 for slot 0.
  std::array<players::SlotResult, 6> slots{{{"Hans Meier", 850},
                                            {"Erika Muster", 120},
                                            {"Karl Klammer", 90},
                                            {"Lisa Lustig", 60},
                                            {"Otto Normal", 30},
                                            {"Paula Punkt", 10}}};
  std::vector<players::PlayerRecord> records;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    players::PlayerRecord r;
    r.number = static_cast<int16_t>(i + 1);
    r.SetName(slots[i].name);
    records.push_back(r);
  }
  WriteText("PLAYERS.DAT", players::SerializePlayerFile(records));
  players::UpdateStatistics(slots);
  players::UpdateBestListFile(players::kMysListName, {slots[0]});
  players::UpdateBestListFile(players::kDetListName, std::vector<players::SlotResult>(slots.begin() + 1, slots.end()));
  fs::current_path(home);
  // Beside A's packet, one that claims to be B's, signed with A's key.
  BoardStanding forged;
  // The average of 9999 would put this player at the top of the ranking if the packet counted, so
  // a wrongly accepted one cannot go unnoticed below.
  forged.board = "BOXB";
  forged.name = "Box BOXB";
  forged.seq = 99;
  forged.players = {{"Falscher Fuffziger", {1, 9999, 9999, 9999, 9999}, {}}};
  WriteText(Board('a').mail() / "tohub" / "FORGED.VLP",
            Sign(SerializeBoardBody("ELBE", forged), *KeyFromHex(KeyHex(Board('a')))));

  // vemoliga has to run before the poll, as the poll carries only what already lies in tohub. B
  // and C send too, so that the league has three boards.
  for (char b : {'a', 'b', 'c'}) {
    ASSERT_EQ(Vemoliga(Board(b)), 0) << ReadText(Board(b).root / "vemoliga.out");
    ASSERT_EQ(Poll(Board(b)), 0) << ReadText(Board(b).root / "binkd.log");
  }
  const fs::path hub_in = Hub().mail() / "inbound";
  // Checked before the hub's run, which clears its inbound. The forged file has to arrive as well,
  // or its refusal would prove nothing.
  for (const char* packet : {"BOXA.VLP", "BOXB.VLP", "BOXC.VLP", "FORGED.VLP"})
    EXPECT_TRUE(fs::exists(hub_in / packet)) << packet << " did not reach the hub";

  ASSERT_EQ(Vemoliga(Hub()), 0) << ReadText(Hub().root / "vemoliga.out");
  const std::string hub_log = ReadText(Hub().door() / "DOORKIT.LOG");
  EXPECT_NE(hub_log.find("set aside FORGED.VLP: the signature does not match"), std::string::npos) << hub_log;
  EXPECT_TRUE(fs::exists(hub_in / "bad" / "FORGED.VLP"));
  EXPECT_TRUE(fs::exists(Hub().mail() / "boxes" / "b" / "BOXB.VLL"));

  // B's second poll fetches the league the hub has just written; at the first one its box was
  // still empty.
  ASSERT_EQ(Poll(Board('b')), 0) << ReadText(Board('b').root / "binkd.log");
  EXPECT_TRUE(fs::exists(Board('b').mail() / "inbound" / "BOXB.VLL"));
  EXPECT_FALSE(fs::exists(Hub().mail() / "boxes" / "b" / "BOXB.VLL")) << "binkd sends a filebox's files once";
  ASSERT_EQ(Vemoliga(Board('b')), 0) << ReadText(Board('b').root / "vemoliga.out");

  // The directory is passed with its closing slash because it is put straight before the file
  // name.
  auto view = ReadBoardLeague(Board('b').door().string() + "/");
  ASSERT_TRUE(view) << ReadText(Board('b').door() / "DOORKIT.LOG");
  EXPECT_EQ(view->boards.size(), 3u);
  // Only slot 0 of A's game played Mr. X, so the ranking has one row although three boards are in
  // the league.
  auto mrx = Ranking(view->players, players::Role::kMrX, 10);
  ASSERT_EQ(mrx.size(), 1u);
  EXPECT_EQ(mrx[0]->standing.name, "Hans Meier");
  EXPECT_EQ(view->BoardName(mrx[0]->board), "Box BOXA");
  EXPECT_EQ(mrx[0]->standing.mrx.average, 850);
  ASSERT_FALSE(view->best_detectives.empty());
  // 120 is the highest score among slots 1 to 5.
  EXPECT_EQ(view->best_detectives[0].entry.name, "Erika Muster");
  for (const LeaguePlayer& p : view->players) EXPECT_NE(p.standing.name, "Falscher Fuffziger");

  // A caller on board B: key L shows A's game in the league.
  install_b_->WriteFile("vemofang.cf1", install_b_->NodeConfig(1));
  install_b_->WriteFile("DORINFO1.DEF", doorkit::testing::DoorInstallation::Dorinfo("Box B", "Karl", "Klammer", 1));
  // From here the real door runs in B's installation, where vemoliga has just stored the league.
  // Up to the detectives' list, each key is typed only after the expected text stands on the
  // screen.
  auto c = doorkit::testing::Caller::Start({.program = install_b_->program_path(),
                                            .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                                            .cwd = install_b_->dir()});
  ASSERT_TRUE(c->WaitFor("Welche Grafikdarstellung wollen sie ?")) << c->screen().Dump();
  c->Type("1");
  ASSERT_TRUE(c->WaitFor("Version 1.2", 18, 35)) << c->screen().Dump();
  c->Type("x");
  ASSERT_TRUE(c->WaitFor("L Liga der Boxen", 22, 11)) << c->screen().Dump();
  c->Type("l");
  ASSERT_TRUE(c->WaitFor("Hans Meier @ Box BOXA", 8, 7)) << c->screen().Dump();
  // The score stands in the same row as the name, three characters from column 33.
  EXPECT_EQ(c->screen().Text(8, 33, 3), "850");
  c->Type("x");
  ASSERT_TRUE(c->WaitFor("Erika Muster @ Box BOXA", 8, 44)) << c->screen().Dump();
  c->Type("x");
  c->Type("q");
  EXPECT_EQ(c->WaitExit(), 0);
}

}  // namespace
}  // namespace league
