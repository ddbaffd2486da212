// The sysop's check on a good installation and on installations broken
// one way each.
#include "frontend/install_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "doorkit/filesystem.h"
#include "doorkit/testing/caller.h"
#include "doorkit/testing/work_dir.h"
#include "screens/fields.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::DoorInstallation;

constexpr std::time_t kNow = 1'000'000'000;

const std::string kGoodConfig =
    "BOXNAME = Nordlicht BBS\r\nMAXGAMES = 20\r\nMAXGAMESPLAYER = 8\r\nMAXINIT = 3\r\nCOUNTDOWN = 3\r\n";

/// A door directory as cmake --install leaves it after some calls: three
/// nodes, every screen file, the data files of one game; the program's
/// directory is the working directory.
class InstallCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { doorkit::SetMountTableForTesting(""); }

  /// A new installation in a new directory.
  void Fresh() {
    work_.reset();
    work_.emplace("vemo-check");
    fs::permissions(dir(), fs::perms(0755));
    for (int node = 1; node <= 3; ++node) Write("vemofang.cf" + std::to_string(node), kGoodConfig);
    fs::create_directory(dir() / "GRAPH");
    for (const screens::ScreenFields& screen : screens::kScreens)
      for (const char* extension : {".ANS", ".AVT"})
        Write("GRAPH/" + std::string(screen.screen) + extension, "\x1b[2J");
    Write("PLAYERS.DAT", std::string(67, '\0'));
    for (const char* name : {"VEMOFANG.MYS", "VEMOFANG.DET"}) Write(name, std::string(20, '\n'));
    Write("GAME0001.DAT", std::string(34, '\0'));
    for (const char* name : {"GAME0001.LOG", "GAME0001.MSG", "GAME0001.TIM"}) Write(name, " ");
    MountTable("ext4 /dev/sda1");
  }

  const fs::path& dir() const { return work_->dir(); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir() / name, std::ios::binary) << bytes;
    fs::permissions(dir() / name, fs::perms(0644));
  }
  /// The working directory lives on a mount of this type and source.
  void MountTable(const std::string& type_and_source) {
    struct stat st {};
    ASSERT_EQ(::stat(".", &st), 0);
    Write(".mounts", "1 0 " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                         " / /bbs rw,relatime - " + type_and_source + " rw\n");
    doorkit::SetMountTableForTesting((dir() / ".mounts").string());
  }
  void Age(const std::string& name, std::time_t seconds) {
    const utimbuf times{kNow - seconds, kNow - seconds};
    ASSERT_EQ(::utime((dir() / name).c_str(), &times), 0);
  }

  int Run(InstallCheck check, std::string& out) {
    check.program_dir = dir().string() + "/";
    check.now = kNow;
    if (!check.free_bytes) check.free_bytes = [](const std::string&) { return 1ull << 30; };
    std::ostringstream text;
    const int code = RunInstallCheck(check, text);
    out = text.str();
    return code;
  }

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
  Age("door32.sys", 60);
  EXPECT_EQ(Run({.node = 3, .drop_file = (dir() / "DOOR32.SYS").string()}, out), 0) << out;
  EXPECT_NE(out.find("DOOR32.SYS: caller \"Rita Hahn\", AVATAR, node 3, the host's terminal (stdin/stdout)"),
            std::string::npos)
      << out;
}

// Each planted fault is named, and the check fails.
TEST_F(InstallCheckTest, EveryPlantedFaultIsNamed) {
  // "{dir}" stands for the installation's directory, new for each case.
  struct Case {
    const char* fault;
    std::function<void()> plant;
    InstallCheck check;
    std::vector<std::string> said;
  };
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
      {"a misspelled key", [&] { Write("vemofang.cf2", kGoodConfig + "MAXGAME=5\r\n"); }, {},
       {"warning vemofang.cf2: line 6: MAXGAME is no key of the door; the line is passed over"}},
      {"node 12 without its file", [] {}, {.node = 12},
       {"error   node 12: vemofang.cf12 is missing", "        cp {dir}/vemofang.cf1 {dir}/vemofang.cf12"}},
      {"no configuration at all",
       [&] {
         for (int node = 1; node <= 3; ++node) fs::remove(dir() / ("vemofang.cf" + std::to_string(node)));
       },
       {}, {"error   no vemofang.cf<node> in "}},
      {"a screen file missing", [&] { fs::remove(dir() / "GRAPH" / "karte3.AVT"); }, {},
       {"error   GRAPH/: 1 of 98 screen files missing, empty or unreadable: karte3.AVT"}},
      {"GRAPH missing", [&] { fs::remove_all(dir() / "GRAPH"); }, {}, {"error   GRAPH/ is missing"}},
      {"umask 077", [&] { fs::permissions(dir() / "PLAYERS.DAT", fs::perms(0600)); }, {},
       {"warning only ", " can read PLAYERS.DAT: a cron job or web server", "umask = 022"}},
      {"a data file that is a link",
       [&] {
         fs::rename(dir() / "PLAYERS.DAT", dir() / "players.real");
         fs::create_symlink("players.real", dir() / "PLAYERS.DAT");
       },
       {}, {"error   PLAYERS.DAT is a link: the door refuses it"}},
      {"a game file that is a directory",
       [&] {
         fs::remove(dir() / "GAME0001.TIM");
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
         Write("vemofang.cf1", kGoodConfig + "DROPFILE=DORINFO1.DEF\r\nBBSPATH=" + dir().string() + "/\r\n");
         Write("DORINFO1.DEF", DoorInstallation::Dorinfo("Box", "OTTO", "MEIER", 1));
         Write("DOOR32.SYS", DoorInstallation::Door32(2, "0", "Rita Hahn", 1, 60, 1));
       },
       {.node = 1, .drop_file = "{dir}/DOOR32.SYS"},
       {"warning vemofang.cf1: DROPFILE \"DORINFO1.DEF\"",
        "error   node 1 takes its caller from \"{dir}/DORINFO1.DEF\" (DROPFILE), which names "
        "\"OTTO MEIER\", not \"Rita Hahn\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fresh();
    c.plant();
    auto in_dir = [this](std::string text) {
      for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir().string());
      return text;
    };
    InstallCheck check = c.check;
    check.drop_file = in_dir(check.drop_file);
    std::string out;
    EXPECT_EQ(Run(check, out), 1) << out;
    for (const std::string& said : c.said)
      EXPECT_NE(out.find(in_dir(said)), std::string::npos) << in_dir(said) << "\n" << out;
    EXPECT_NE(out.find("vemofang --check: "), std::string::npos);
    EXPECT_EQ(out.find("all is well"), std::string::npos) << out;
  }
}

// A data file this user may not read or write (not to be planted as root,
// who may read anything).
TEST_F(InstallCheckTest, ADataFileThisUserCannotWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
  fs::permissions(dir() / "VEMOFANG.MYS", fs::perms(0444));
  std::string out;
  EXPECT_EQ(Run({}, out), 1);
  EXPECT_NE(out.find("error   VEMOFANG.MYS: not readable and writable by"), std::string::npos) << out;
}

}  // namespace
}  // namespace frontend
