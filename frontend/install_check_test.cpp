// The sysop's check on a good installation and on installations broken
// one way each.
#include "frontend/install_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "doorkit/files/filesystem.h"
#include "doorkit/testing/caller.h"
#include "doorkit/testing/work_dir.h"
#include "screens/fields.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::DoorInstallation;

// A fixed present: Run hands it to the check as now, and Age counts file times back from it, so an
// age in a test is exact. A file that Age has not touched carries the machine's own clock, which
// lies far after this second.
constexpr std::time_t kNow = 1'000'000'000;

const std::string kGoodConfig =
    "BOXNAME = Nordlicht BBS\r\nMAXGAMES = 20\r\nMAXGAMESPLAYER = 8\r\nMAXINIT = 3\r\nCOUNTDOWN = 3\r\n";

/// A door directory as cmake --install leaves it after some calls: three
/// nodes, every screen file, the data files of one game; the program's
/// directory is the working directory.
class InstallCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // The mount table's path is kept outside the fixture and points into work_, which is destroyed
  // after TearDown. Replacing it here keeps it from naming a file of a finished test.
  void TearDown() override { doorkit::SetMountTableForTesting(""); }

  /// A new installation in a new directory.
  void Fresh() {
    // The old directory object is destroyed before the next one is made, so two of them never
    // exist at once. That matters because the working directory belongs to the whole process, and
    // MountTable and the check both rely on it.
    work_.reset();
    work_.emplace("vemo-check");
    // Sets the mode outright, whatever the directory was created with, so that other users can get
    // at the files in it unless a case takes that away.
    fs::permissions(dir(), fs::perms(0755));
    for (int node = 1; node <= 3; ++node) Write("vemofang.cf" + std::to_string(node), kGoodConfig);
    // Must come before the screen files: an ofstream creates no directories, and the
    // fs::permissions call in Write throws when the file is not there.
    fs::create_directory(dir() / "GRAPH");
    // Two files for each entry of the list. The plain runs expect 98 to be counted, yet the league
    // case expects 102 without adding any, so the list has to hold the league's screens as well.
    for (const screens::ScreenFields& screen : screens::kScreens)
      for (const char* extension : {".ANS", ".AVT"})
        Write("GRAPH/" + std::string(screen.screen) + extension, "\x1b[2J");
    // One record of zero bytes. The length shows in the case of the 1 GB file: 1073741824 bytes
    // divided by 67 are the 16025997 records it expects to be reported.
    Write("PLAYERS.DAT", std::string(67, '\0'));
    for (const char* name : {"VEMOFANG.MYS", "VEMOFANG.DET"}) Write(name, std::string(20, '\n'));
    // This file and the three after it are the "4 more" that the good run expects behind
    // PLAYERS.DAT and the two best lists. Adding a data file here changes that number.
    Write("GAME0001.DAT", std::string(34, '\0'));
    for (const char* name : {"GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM"}) Write(name, " ");
    MountTable("ext4 /dev/sda1");
  }

  const fs::path& dir() const { return work_->dir(); }
  void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is closed and its bytes are written out by the end of
    // this statement. An existing file is emptied first, which is how a case replaces a good
    // configuration with its own.
    std::ofstream(dir() / name, std::ios::binary) << bytes;
    // Makes the mode independent of the umask the tests run under. A case that wants another mode
    // has to set it after Write, since each Write puts 0644 back.
    fs::permissions(dir() / name, fs::perms(0644));
  }
  /// The working directory lives on a mount of this type and source.
  void MountTable(const std::string& type_and_source) {
    struct stat st {};
    // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
    // function returning void. The same goes for the other helpers that use one.
    ASSERT_EQ(::stat(".", &st), 0);
    Write(".mounts", "1 0 " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                         " / /bbs rw,relatime - " + type_and_source + " rw\n");
    doorkit::SetMountTableForTesting((dir() / ".mounts").string());
  }
  void Age(const std::string& name, std::time_t seconds) {
    // Access and modification time are both set, in whole seconds. utime follows links, so for a
    // linked drop file it is the target that gets the age.
    const utimbuf times{kNow - seconds, kNow - seconds};
    ASSERT_EQ(::utime((dir() / name).c_str(), &times), 0);
  }

  /// A FIFO, a link or a file of `bytes` bytes that are not there (sparse).
  void Fifo(const std::string& name) { ASSERT_EQ(::mkfifo((dir() / name).c_str(), 0644), 0) << name; }
  void Link(const std::string& name, const std::string& target) { fs::create_symlink(target, dir() / name); }
  void Sparse(const std::string& name, off_t bytes) {
    // Creates the file, or empties the one Fresh wrote, with mode 0644. truncate then only moves
    // its end, so a gigabyte takes next to no disk space or time.
    Write(name, "");
    ASSERT_EQ(::truncate((dir() / name).c_str(), bytes), 0) << name;
  }

  /// Every name in the installation with its kind, length and time.
  std::string Listing() const {
    // The text is compared before and after a run to show that nothing was written. File contents
    // are not part of it, but a rewrite of the same length still shows in the modification time
    // with its nanoseconds. Access times are left out, because reading may change them.
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(dir())) {
      struct stat st {};
      ::lstat(e.path().c_str(), &st);
      // The values come from lstat, so a link is listed as itself. A dangling link or one to
      // /dev/zero needs no target for that, and a FIFO is never opened. st_mode holds the kind of
      // file as well as its permissions.
      all += e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return all;
  }

  /// Runs the check in a child, so that one that hangs fails the test (an
  /// alarm, only a safety net far above the check's own time, ends it)
  /// instead of holding it up.
  int Run(InstallCheck check, std::string& out) {
    // check is a copy, so the caller's table entry stays as it was. The directory and the time are
    // overwritten in every run; a value a case puts there has no effect.
    check.program_dir = dir().string() + "/";
    check.now = kNow;
    // Free space must not depend on the machine the tests run on. 1ull << 30 bytes is what the
    // good run expects as "1.0 GB"; the full disk case brings its own function with 1ull << 20,
    // shown as "1.0 MB".
    if (!check.free_bytes) check.free_bytes = [](const std::string&) { return 1ull << 30; };
    int pipe_fds[2];
    // -1 can be no exit status, so every expectation of 0 or 1 fails on it.
    if (::pipe(pipe_fds) != 0) return -1;
    // Empties the stdio buffers before they are copied by fork, or output still waiting in the
    // parent could be printed a second time by the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      ::alarm(10);
      // The report is gathered in memory and sent only when the check has returned. A check ended
      // by the alarm therefore delivers no text, and the failure message below shows none.
      std::ostringstream text;
      const int code = RunInstallCheck(check, text);
      const std::string bytes = text.str();
      // write may take fewer bytes than offered, so the loop goes on from where it stopped. 99
      // marks a broken pipe or write apart from the check's own 0 and 1. The child leaves by _exit
      // in either case: it must not return into the test or run the parent's exit handlers.
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(pipe_fds[1], bytes.data() + at, bytes.size() - at);
        if (n <= 0) ::_exit(99);
        at += static_cast<std::size_t>(n);
      }
      ::_exit(code);
    }
    ::close(pipe_fds[1]);
    out.clear();
    char buffer[4096];
    // Read to the end before waiting: a pipe holds only so much, and a child with a long report
    // would block in write while the parent sat in waitpid. The end comes only because the parent
    // has closed its own writing side; otherwise read would wait for ever.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Reached when the alarm's SIGALRM ended the child, and just as well when the check crashed;
    // the signal's number in the message tells the two apart.
    if (WIFSIGNALED(status)) {
      ADD_FAILURE() << "the check did not end (signal " << WTERMSIG(status) << ")\n" << out;
      return -1;
    }
    return WEXITSTATUS(status);
  }

  // Optional so that Fresh can replace the directory in the middle of a test, once for each
  // planted fault. It is filled from SetUp on, and dir() relies on that.
  std::optional<doorkit::testing::TempWorkDir> work_;
};

TEST_F(InstallCheckTest, AGoodInstallationIsWell) {
  std::string out;
  EXPECT_EQ(Run({.node = 3}, out), 0) << out;
  for (const char* said : {"ok      vemofang.cf3: node 3, BOXNAME \"Nordlicht BBS\", MAXGAMES 20, MAXGAMESPLAYER 8, "
                           "MAXINIT 3, COUNTDOWN 3 days",
                           "ok      node 3 reads vemofang.cf3", "all 98 screen files",
                           "PLAYERS.DAT, VEMOFANG.MYS, VEMOFANG.DET and 4 more: plain", "free space: 1.0 GB",
                           "file system: ext4 /dev/sda1 on /bbs (local): locks shared",
                           "vemofang --check: all is well\n"})
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << out;

  // A fresh drop file of a DOOR32 door: its caller, graphics and node.
  Write("door32.sys", DoorInstallation::Door32(2, "0", "Rita Hahn", 2, 60, 3));
  // One minute before kNow, so that the file counts as fresh and the run can still end with 0.
  Age("door32.sys", 60);
  // The file on disk is door32.sys, but the path given says DOOR32.SYS: on a file system that
  // tells the two apart, the check has to find the name in another case.
  EXPECT_EQ(Run({.node = 3, .drop_file = (dir() / "DOOR32.SYS").string()}, out), 0) << out;
  EXPECT_NE(out.find("DOOR32.SYS: caller \"Rita Hahn\", AVATAR, node 3, the host's terminal (stdin/stdout), "
                     "60 minutes left"),
            std::string::npos)
      << out;
  // WWIV's time left is in seconds, and the check says so.
  std::string wwiv = DoorInstallation::Door32(2, "0", "KARL KLAMMER", 1, 540, 3);
  // 12 is the length of "Test BBS 1.0". If Door32 ever writes another program name, find returns
  // npos and replace throws, so the test cannot go on with an unchanged file. The 540 put in as
  // time left must then come out as 540 / 60 = 9 minutes.
  wwiv.replace(wwiv.find("Test BBS 1.0"), 12, "WWIV 5.9.0");
  // door32.sys of the first part still lies beside this file where case counts. The run expects
  // KARL KLAMMER, so the exact name must win over the other spelling.
  Write("DOOR32.SYS", wwiv);
  Age("DOOR32.SYS", 60);
  EXPECT_EQ(Run({.node = 3, .drop_file = (dir() / "DOOR32.SYS").string()}, out), 0) << out;
  EXPECT_NE(out.find("caller \"KARL KLAMMER\", ANSI, node 3, the host's terminal (stdin/stdout), 9 minutes left "
                     "(line 9 read as seconds, as WWIV writes it)"),
            std::string::npos)
      << out;
  // Taken away so that the lower-case name used next has no second spelling beside it.
  fs::remove(dir() / "DOOR32.SYS");

  // A host's drop file through a link is read as the door reads it; a
  // caller's name is shown as text, its control bytes as glyphs.
  fs::create_directories(dir() / "node3");
  Write("node3/door32.sys", DoorInstallation::Door32(2, "0", "Rita\x1b[2JHahn", 1, 60, 3));
  Age("node3/door32.sys", 60);
  // create_symlink throws when the name is taken, so the plain file has to go first.
  fs::remove(dir() / "door32.sys");
  fs::create_symlink(dir() / "node3" / "door32.sys", dir() / "door32.sys");
  EXPECT_EQ(Run({.node = 3, .drop_file = (dir() / "door32.sys").string()}, out), 0) << out;
  // U+2190, the left arrow, is the glyph code page 437 has for byte 27, the escape character. The
  // rest of the sequence, "[2J", is plain text and stays.
  EXPECT_NE(out.find("door32.sys: caller \"Rita\u2190[2JHahn\", ANSI"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

// Each planted fault is named, and the check fails.
TEST_F(InstallCheckTest, EveryPlantedFaultIsNamed) {
  // "{dir}" stands for the installation's directory, new for each case.
  struct Case {
    // Only the label of the case in failure messages, through SCOPED_TRACE.
    const char* fault;
    // Runs after Fresh, on a complete installation, and calls dir() only then; a path worked out
    // while the table is built would belong to an earlier directory.
    std::function<void()> plant;
    InstallCheck check;
    // Pieces that must each occur somewhere in the report, in no fixed order. They may break off
    // in the middle of a line or a quotation.
    std::vector<std::string> said;
    // The default lets a case leave this out; only those that link to the secret text need it.
    std::vector<std::string> not_said = {};
  };
  constexpr off_t kGigabyte = 1 << 30;
  // Stands for /etc/shadow: a file that is no drop file, linked where one is looked for.
  const std::string secret = "kasimir:$6$geheim$Xq9:19000:0:99999:7:::\nluise:$6$auch$Zz1:19000:0:99999:7:::\n";
  // The common ending of what the five lock file cases expect; each puts the name and the kind of
  // file in front.
  const std::string lock_refused = ": the door refuses it (\"Datei ./.vemofang.lock ist keine gewöhnliche Datei";
  const std::vector<Case> cases = {
      {"a line without =", [&] { Write("vemofang.cf2", "BOXNAME Testbox\r\n"); }, {},
       {"error   vemofang.cf2: the door shows its caller these lines and ends the call:",
        "        ■ Error reading CTL file {dir}/vemofang.cf2", "        ■ Missing '=' in line 1",
        "        ■ Please correct and run again!"}},
      {"MAXGAMES 0", [&] { Write("vemofang.cf2", "MAXGAMES=0\r\nMAXGAMESPLAYER=8\r\nMAXINIT=3\r\n"); }, {},
       {"error   vemofang.cf2: MAXGAMES 0: no game can be started (\"nur 0 aktive Spiele erlaubt!\")"}},
      {"MAXINIT -1", [&] { Write("vemofang.cf2", "MAXGAMES=20\r\nMAXGAMESPLAYER=8\r\nMAXINIT=-1\r\n"); }, {},
       {"vemofang.cf2: MAXINIT -1: no caller may start a game (\"Du darfst nur 0 Spiele starten !\")"}},
      {"MAXGAMESPLAYER missing", [&] { Write("vemofang.cf2", "MAXGAMES=20\r\nMAXINIT=3\r\n"); }, {},
       {"MAXGAMESPLAYER (missing)", "vemofang.cf2: MAXGAMESPLAYER missing: no caller may start or join a game"}},
      {"MAXGAMES 99", [&] { Write("vemofang.cf2", "MAXGAMES=99\r\nMAXGAMESPLAYER=8\r\nMAXINIT=3\r\n"); }, {},
       {"warning vemofang.cf2: MAXGAMES 99 is above 80, the most games there can be"}},
      {"COUNTDOWN 14", [&] { Write("vemofang.cf2", kGoodConfig + "COUNTDOWN=14\r\n"); }, {},
       {"error   vemofang.cf2: COUNTDOWN 14: the time-out sweep never punishes a detective"}},
      {"COUNTDOWN -2", [&] { Write("vemofang.cf2", kGoodConfig + "COUNTDOWN=-2\r\n"); }, {},
       {"vemofang.cf2: COUNTDOWN -2: the time-out sweep never punishes"}},
      {"the kit's log a link", [&] { fs::create_symlink("/dev/null", dir() / "DOORKIT.LOG"); }, {},
       {"DOORKIT.LOG is a symbolic link or no plain file: the kit's log is not written"}},
      {"a misspelled key", [&] { Write("vemofang.cf2", kGoodConfig + "MAXGAME=5\r\n"); }, {},
       {"warning vemofang.cf2: line 6: MAXGAME is no key of the door; the line is passed over"}},
      {"node 12 without its file", [] {}, {.node = 12},
       {"error   node 12: vemofang.cf12 is missing", "        cp {dir}/vemofang.cf1 {dir}/vemofang.cf12"}},
      {"no configuration at all",
       [&] {
         // Fresh wrote nodes 1 to 3, and all of them must go for this finding; raising the number
         // of nodes there means raising it here.
         for (int node = 1; node <= 3; ++node) fs::remove(dir() / ("vemofang.cf" + std::to_string(node)));
       },
       {}, {"error   no vemofang.cf<node> in "}},
      {"a screen file missing", [&] { fs::remove(dir() / "GRAPH" / "karte3.AVT"); }, {},
       {"error   GRAPH/: 1 of 98 screen files missing, empty or unreadable: karte3.AVT"}},
      {"GRAPH missing", [&] { fs::remove_all(dir() / "GRAPH"); }, {}, {"error   GRAPH/ is missing"}},
      {"a league's configuration that is wrong",
       [&] { Write("vemoliga.cfg", "ROLE=BOARD\r\nLEAGUE=elbe\r\nINBOUND=/nowhere\r\n"); }, {},
       {"error   vemoliga.cfg: LEAGUE must be 1 to 8 of A-Z and 0-9 (line 2)", "error   vemoliga.cfg: KEY is missing"}},
      {"a league's directory missing",
       [&] {
         fs::create_directories(dir() / "in");
         // Every key is given and INBOUND exists, which leaves OUTBOUND as the only wrong entry.
         // The warning about readable keys comes from the 0644 that Write sets.
         Write("vemoliga.cfg", "ROLE=BOARD\r\nLEAGUE=ELBE\r\nBOARD=VEMOBOX\r\nBOARDNAME=Box\r\nKEY=" +
                                   std::string(64, 'a') + "\r\nINBOUND=" + (dir() / "in").string() +
                                   "\r\nOUTBOUND=" + (dir() / "tohub").string() + "\r\n");
       },
       {},
       {"error   vemoliga.cfg: OUTBOUND {dir}/tohub is no directory", "ok      vemoliga.cfg: board VEMOBOX",
        "all 102 screen files",
        "warning vemoliga.cfg can be read by every user of this machine, and it holds the league's keys: chmod o-r "}},
      {"umask 077", [&] { fs::permissions(dir() / "PLAYERS.DAT", fs::perms(0600)); }, {},
       {"warning only ", " can read PLAYERS.DAT: a cron job or web server", "umask = 022"}},
      {"a data file that is a link",
       [&] {
         // The relative target is looked up from the link's own directory, so the records can
         // still be reached through it. The error is thus about the link itself, not about missing
         // data.
         fs::rename(dir() / "PLAYERS.DAT", dir() / "players.real");
         fs::create_symlink("players.real", dir() / "PLAYERS.DAT");
       },
       {}, {"error   PLAYERS.DAT is a link: the door refuses it"}},
      {"a game file that is a directory",
       [&] {
         fs::remove(dir() / "GAME0001.TIM");
         // Lower case on purpose: the finding must name the entry as it is on disk, although Fresh
         // writes these names in capitals.
         fs::create_directory(dir() / "game0001.tim");
       },
       {}, {"error   game0001.tim is no plain file"}},
      {"a best list missing", [&] { fs::remove(dir() / "VEMOFANG.DET"); }, {},
       {"warning VEMOFANG.DET is missing: the best lists show \"Datei VEMOFANG.DET nicht gefunden !!\""}},
      {"a full disk", [] {}, {.free_bytes = [](const std::string&) { return 1ull << 20; }},
       {"warning free space: only 1.0 MB"}},
      {"sshfs", [&] { MountTable("fuse.sshfs sysop@box:/bbs"); }, {},
       {"error   file system: fuse.sshfs sysop@box:/bbs on /bbs (network file system): locks NOT shared"}},
      // The programs on the shared volume, and a client whose caches cannot
      // be seen (no /bbs/.meta here).
      {"GlusterFS", [&] { MountTable("fuse.glusterfs 10.0.0.1:vemo"); }, {},
       {"warning caches of /bbs: cannot be told (/bbs/.meta cannot be read); mount with",
        "warning the programs in {dir}/ lie on fuse.glusterfs 10.0.0.1:vemo:",
        "        a door whose program file is on a network file system dies (SIGBUS) when the server goes;"}},
      {"NFS with its caches", [&] { MountTable("nfs4 10.0.0.1:/vemo"); }, {},
       {"warning caches of /bbs (nfs4) are on:",
        "        attribute cache on (the default times): mount with actimeo=0 (or noac)",
        "        lookupcache=all (the default): mount with lookupcache=none"}},
      {"a stale drop file",
       [&] {
         Write("DOOR32.SYS", DoorInstallation::Door32(2, "0", "Rita Hahn", 1, 60, 2));
         // 10805 seconds; the finding gives whole hours, so the 5 seconds over are dropped and it
         // reads "3 hours ago".
         Age("DOOR32.SYS", 3 * 3600 + 5);
       },
       {.drop_file = "{dir}/DOOR32.SYS"},
       {"ok      -D {dir}/DOOR32.SYS: caller \"Rita Hahn\", ANSI, node 2",
        "warning -D {dir}/DOOR32.SYS: written 3 hours ago"}},
      {"a drop file naming nobody", [&] { Write("DOOR32.SYS", DoorInstallation::Door32(2, "0", "", 1, 60, 2)); },
       {.drop_file = "{dir}/DOOR32.SYS"}, {"DOOR32.SYS: names no caller"}},
      {"the host's placeholder left", [] {}, {.drop_file = "{dropFilePath}"},
       {"error   -D {dropFilePath}: a placeholder the host did not fill in"}},
      {"a Synchronet DORINFO", [&] { Write("DORINFO1.DEF", DoorInstallation::Dorinfo("Box", "PAUL", "KRAUS", 1)); },
       {.drop_file = "{dir}/DORINFO1.DEF"},
       {"caller \"PAUL KRAUS\", ANSI", "the name is upper case"}},
      {"an ENiGMA DORINFO", [&] { Write("DORINFO1.DEF", DoorInstallation::Dorinfo("Box", "Anna", "Anna", 1)); },
       {.drop_file = "{dir}/DORINFO1.DEF"}, {"first and last name are both \"Anna\""}},
      {"a caller without ANSI", [&] { Write("DOOR32.SYS", DoorInstallation::Door32(2, "0", "Rita Hahn", 0, 60, 1)); },
       {.drop_file = "{dir}/DOOR32.SYS"}, {"warning -D", "no ANSI (the door sends him away)"}},
      {"a configured DORINFO of another caller",
       [&] {
         // Node 1 now has two sources for its caller: DROPFILE in its configuration and the -D
         // file. The files name different people, and the error must say that the configured one
         // is used.
         Write("vemofang.cf1", kGoodConfig + "DROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir().string() + "/\r\n");
         Write("DORINFO1.DEF", DoorInstallation::Dorinfo("Box", "OTTO", "MEIER", 1));
         Write("DOOR32.SYS", DoorInstallation::Door32(2, "0", "Rita Hahn", 1, 60, 1));
       },
       {.node = 1, .drop_file = "{dir}/DOOR32.SYS"},
       {"warning vemofang.cf1: DROPFILE \"DORINFO1.DEF\"",
        "error   node 1 takes its caller from \"{dir}/DORINFO1.DEF\" (DROPFILE), which names "
        "\"OTTO MEIER\", not \"Rita Hahn\""}},
      // What must never hold the check up nor be read whole: FIFOs,
      // devices, files of a gigabyte (sparse), each where a file is read.
      {"a configuration that is a FIFO", [&] { fs::remove(dir() / "vemofang.cf2"); Fifo("vemofang.cf2"); }, {},
       {"error   vemofang.cf2 is a FIFO, no plain file: the door does not read it (\"Datei vemofang.cf2 kann nicht "
        "gelesen werden !!\"); calls on node 2 end with Runtime error 100"}},
      {"a configuration linked to /dev/zero", [&] { fs::remove(dir() / "vemofang.cf2"); Link("vemofang.cf2", "/dev/zero"); },
       {}, {"error   vemofang.cf2 is a symbolic link to /dev/zero (a character device), no plain file"}},
      {"a configuration linked to /dev/urandom",
       [&] { fs::remove(dir() / "vemofang.cf3"); Link("vemofang.cf3", "/dev/urandom"); }, {.node = 3},
       {"error   vemofang.cf3 is a symbolic link to /dev/urandom (a character device), no plain file"}},
      {"a configuration of 1 GB", [&] { Sparse("vemofang.cf2", kGigabyte); }, {},
       {"error   vemofang.cf2 is larger than 256 KB, more than any such file: the door does not read it"}},
      {"a screen file that is a FIFO", [&] { fs::remove(dir() / "GRAPH" / "main.ANS"); Fifo("GRAPH/main.ANS"); }, {},
       {"error   GRAPH/: 1 of 98 screen files missing, empty or unreadable: main.ANS"}},
      {"a screen file of 1 GB", [&] { Sparse("GRAPH/title.AVT", kGigabyte); }, {},
       {"error   GRAPH/: 1 of 98 screen files missing, empty or unreadable: title.AVT"}},
      {"a drop file that is a FIFO", [&] { Fifo("DOOR32.SYS"); }, {.drop_file = "{dir}/DOOR32.SYS"},
       {"error   -D {dir}/DOOR32.SYS is a FIFO, no plain file: the door does not read it (the call would end with "
        "\"Datei :DOOR32.SYS nicht gefunden !!\")"}},
      {"/dev/zero as the drop file", [] {}, {.drop_file = "/dev/zero"},
       {"error   -D /dev/zero is a character device, no plain file: the door does not read it"}},
      {"a drop file of 1 GB", [&] { Sparse("DORINFO1.DEF", kGigabyte); }, {.drop_file = "{dir}/DORINFO1.DEF"},
       {"error   -D {dir}/DORINFO1.DEF is larger than 64 KB, more than any such file"}},
      {"a PLAYERS.DAT of 1 GB", [&] { Sparse("PLAYERS.DAT", kGigabyte); }, {},
       {"error   PLAYERS.DAT: 1.0 GB, 16025997 records, more than the 100000 a start reads: every call ends at once "
        "(\"Die Spielerdatei PLAYERS.DAT ist zu gross\"); the door leaves the file as it is"}},
      // A drop file given through a link is read (hosts do so), but what
      // is shown of it only once it looks like a drop file of its kind.
      {"a DOOR32.SYS linked to another file",
       [&] {
         Write("shadow", secret);
         Link("DOOR32.SYS", (dir() / "shadow").string());
       },
       {.drop_file = "{dir}/DOOR32.SYS"},
       {"error   -D {dir}/DOOR32.SYS does not look like a DOOR32.SYS (line 1 is no number where every host writes "
        "one): another file? Nothing of it is shown"},
       {"geheim", "kasimir", "luise"}},
      {"a DORINFO file linked to another file",
       [&] {
         Write("shadow", secret);
         Link("DORINFO1.DEF", "shadow");
       },
       {.drop_file = "{dir}/DORINFO1.DEF"}, {"does not look like a DORINFO file (line 10 is no number"},
       {"geheim", "kasimir", "luise"}},
      {"a configured DORINFO that is another file",
       [&] {
         Write("vemofang.cf1", kGoodConfig + "DROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir().string() + "/\r\n");
         Write("shadow", secret);
         Link("DORINFO1.DEF", "shadow");
         Write("DOOR32.SYS", DoorInstallation::Door32(2, "0", "Rita Hahn", 1, 60, 1));
       },
       {.node = 1, .drop_file = "{dir}/DOOR32.SYS"},
       {"error   node 1 takes its caller from \"{dir}/DORINFO1.DEF\" (DROPFILE), which does not look like a "
        "DORINFO file"},
       {"geheim", "kasimir", "luise"}},
      // The lock file of the game files in a state nobody meant.
      {"the lock file a link", [&] { Write("lock.real", ""); Link(".vemofang.lock", "lock.real"); }, {},
       {"error   .vemofang.lock is a symbolic link to lock.real (a plain file)" + lock_refused,
        "remove the link, and the door makes the file itself"}},
      {"the lock file a dangling link", [&] { Link(".vemofang.lock", "gone.lock"); }, {},
       {"error   .vemofang.lock is a dangling symbolic link to gone.lock" + lock_refused}},
      {"the lock file a directory", [&] { fs::create_directory(dir() / ".vemofang.lock"); }, {},
       {"error   .vemofang.lock is a directory" + lock_refused, "move it out of the way"}},
      {"the lock file a FIFO", [&] { Fifo(".vemofang.lock"); }, {},
       {"error   .vemofang.lock is a FIFO" + lock_refused}},
      {"the lock file a link to /dev/null", [&] { Link(".vemofang.lock", "/dev/null"); }, {},
       {"error   .vemofang.lock is a symbolic link to /dev/null (a character device)" + lock_refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fresh();
    c.plant();
    // Taken after planting and before the run, so that the case's own files do not count as
    // changes.
    const std::string before = Listing();
    // Fills in the directory of the current case, for each "{dir}" in the text. "{dropFilePath}"
    // does not match and stays as it is, which the placeholder case needs.
    auto in_dir = [this](std::string text) {
      for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir().string());
      return text;
    };
    InstallCheck check = c.check;
    check.drop_file = in_dir(check.drop_file);
    std::string out;
    // Warnings and errors both give 1. A check that hung or crashed gives -1 and a failed write
    // 99, so neither passes for a finding.
    EXPECT_EQ(Run(check, out), 1) << out;
    for (const std::string& said : c.said)
      EXPECT_NE(out.find(in_dir(said)), std::string::npos) << in_dir(said) << "\n" << out;
    for (const std::string& secret_part : c.not_said)
      EXPECT_EQ(out.find(secret_part), std::string::npos) << secret_part << "\n" << out;
    EXPECT_NE(out.find("vemofang --check: "), std::string::npos);
    EXPECT_EQ(out.find("all is well"), std::string::npos) << out;
    EXPECT_EQ(Listing(), before) << "the check wrote";
  }
}

// A data file this user may not read or write (not to be planted as root,
// who may read anything).
TEST_F(InstallCheckTest, ADataFileThisUserCannotWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
  // Reading is still allowed, writing is not: either one missing is enough for the error.
  fs::permissions(dir() / "VEMOFANG.MYS", fs::perms(0444));
  std::string out;
  EXPECT_EQ(Run({}, out), 1);
  EXPECT_NE(out.find("error   VEMOFANG.MYS: not readable and writable by"), std::string::npos) << out;

  // The lock file of the game files likewise: every start and join is refused.
  Write(".vemofang.lock", "");
  // Has to follow Write, which sets 0644. With no permission left at all, the finding shows mode
  // 0000.
  fs::permissions(dir() / ".vemofang.lock", fs::perms::none);
  // VEMOFANG.MYS is still 0444 here, so the 1 alone proves nothing about the lock file; the two
  // texts looked for below do.
  EXPECT_EQ(Run({}, out), 1);
  EXPECT_NE(out.find("error   .vemofang.lock: not readable and writable by"), std::string::npos) << out;
  EXPECT_NE(out.find("(mode 0000): no game can be started or joined"), std::string::npos) << out;
}

}  // namespace
}  // namespace frontend
