// Shared files: locking across processes, atomic rewrites under kills,
// appends in one piece, names in any case.
#include "doorkit/sharedfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doorkit/errors.h"
#include "doorkit/paths.h"
#include "doorkit/testing/children.h"
#include "doorkit/testing/in_temp_dir.h"

namespace doorkit {
namespace {

using doorkit::testing::InChildren;

namespace fs = std::filesystem;

class SharedFileTest : public doorkit::testing::InTempDir {
 protected:
  void TearDown() override {
    SetRewriteStepHook(nullptr);
    InTempDir::TearDown();
  }
  static std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A file version that checks itself: a header with the version number and
// a body derived from it, large enough that writing it takes a while.
std::string Version(int n) {
  std::string body(64 * 1024 + (n % 7) * 1000, '\0');
  uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 1;
  for (char& c : body) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>('a' + (x >> 24) % 26);
  }
  return "v" + std::to_string(n) + "\n" + body + "\nend\n";
}

// The version number of a whole version, or -1 for anything torn.
int VersionOf(const std::string& data) {
  if (data.size() < 2 || data[0] != 'v') return -1;
  auto nl = data.find('\n');
  if (nl == std::string::npos) return -1;
  int n = std::atoi(data.substr(1, nl - 1).c_str());
  return data == Version(n) ? n : -1;
}

TEST_F(SharedFileTest, OpenMissingFileOnlyCreatesWhenAsked) {
  int err = 0;
  EXPECT_FALSE(LockedFile::Open("DATA.TXT", LockedFile::Create::kNo, &err));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(ReadWholeFile("DATA.TXT", &err));
  EXPECT_EQ(err, ENOENT);

  auto f = LockedFile::Open("DATA.TXT", LockedFile::Create::kIfMissing, &err);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ReadAll(), "");
  f->Append("abc\r\n");
  f.reset();
  // An existing file is never truncated by kIfMissing.
  auto g = LockedFile::Open("DATA.TXT", LockedFile::Create::kIfMissing, &err);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->ReadAll(), "abc\r\n");
}

// Links and other things that are no plain file, planted where a data file
// should be, are refused by every operation; nothing they point to is read,
// written or created, and they stay as they were.
TEST_F(SharedFileTest, LinksAndOtherNonFilesAreRefused) {
  const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
  fs::create_directories(outside);
  { std::ofstream(outside / "passwd") << "root:x:0:0"; }
  fs::create_symlink(outside / "passwd", "GAME0003.DAT");
  fs::create_symlink(outside / "new-file", "GAME0003.LOG");  // dangling
  fs::create_directory("PLAYERS.DAT");
  ASSERT_EQ(mkfifo("VEMOFANG.MYS", 0644), 0);

  for (const char* name : {"GAME0003.DAT", "game0003.log", "PLAYERS.DAT", "VEMOFANG.MYS"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(LockedFile::Open(name, LockedFile::Create::kNo), NotPlainFile);
    EXPECT_THROW(LockedFile::Open(name, LockedFile::Create::kIfMissing), NotPlainFile);
    EXPECT_THROW(ReadSharedFile(name), NotPlainFile);
    EXPECT_THROW(AppendShared(name, "x\r\n"), NotPlainFile);
    EXPECT_THROW(RewriteShared(name, "x"), NotPlainFile);
    int err = 0;
    EXPECT_FALSE(CreateExclusive(name, "x", &err));
    EXPECT_EQ(err, EEXIST);
  }
  try {
    ReadSharedFile("game0003.dat");
  } catch (const NotPlainFile& refused) {
    EXPECT_EQ(refused.path(), "game0003.dat");
  }
  EXPECT_EQ(*ReadWholeFile((outside / "passwd").string()), "root:x:0:0");
  EXPECT_FALSE(fs::exists(outside / "new-file"));
  EXPECT_TRUE(fs::is_symlink("GAME0003.DAT") && fs::is_symlink("GAME0003.LOG"));
  EXPECT_TRUE(fs::is_directory("PLAYERS.DAT") && fs::is_fifo("VEMOFANG.MYS"));
  // Files the sysop provides may be links: those are read through them.
  EXPECT_EQ(*ReadWholeFile("GAME0003.DAT"), "root:x:0:0");
  int err = 0;
  EXPECT_FALSE(ReadWholeFile("players.dat", &err));
  EXPECT_EQ(err, EISDIR);
  fs::remove_all(outside);
}

// A failed append takes back what got in, so the file never ends in a torn
// line and the next append starts on a line of its own.
TEST_F(SharedFileTest, FailedAppendLeavesTheFileAsItWas) {
  ASSERT_TRUE(CreateExclusive("GAME0001.MSG", "Messagebuch\r\n"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The disk is full 5 bytes on.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {static_cast<rlim_t>(13 + 5), static_cast<rlim_t>(13 + 5)};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      AppendShared("GAME0001.MSG", "Jo Join teilt Euch am 1.1.2026 folgendes mit :\r\nHallo\r\n");
    } catch (const RuntimeError& e) {
      _exit(e.exit_code() == kDosDiskWriteError ? 0 : 6);
    }
    _exit(7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(*ReadSharedFile("GAME0001.MSG"), "Messagebuch\r\n");
  ASSERT_TRUE(AppendShared("GAME0001.MSG", "next\r\n"));
  EXPECT_EQ(*ReadSharedFile("GAME0001.MSG"), "Messagebuch\r\nnext\r\n");
}

// Temporary files are recognised by their names; only those whose writer
// is gone (unlocked) and that are over a minute old are removed.
TEST_F(SharedFileTest, StaleTemporaryFilesAreRemovedLiveOnesKept) {
  struct Case {
    const char* name;
    bool temporary;
  };
  for (Case c : {Case{".PLAYERS.DAT.0123456789abcdef.tmp", true}, Case{".GAME0001.DAT.27633.0.tmp", true},
                 Case{".PLAYERS.DAT.0123456789ABCDEF.tmp", false}, Case{".PLAYERS.DAT.tmp", false},
                 Case{"PLAYERS.DAT.0123456789abcdef.tmp", false}, Case{".x.27633.tmp", false},
                 Case{".vemofang.lock", false}, Case{"..0123456789abcdef.tmp", false}}) {
    EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
  }

  auto make = [](const std::string& name, int age_seconds) {
    { std::ofstream(name) << "part"; }
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= age_seconds;
    times[1] = times[0];
    utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  make(".PLAYERS.DAT.00000000000000aa.tmp", 120);  // killed writer: goes
  make(".GAME0001.DAT.27633.0.tmp", 3600);          // an older door's: goes
  make(".GAME0002.DAT.00000000000000bb.tmp", 5);    // being written just now: stays
  make(".GAME0003.DAT.00000000000000cc.tmp", 120);  // locked by its writer: stays
  make("GAME0004.DAT", 120);                        // no temporary file: stays
  fs::create_symlink("/nowhere", ".GAME0005.DAT.00000000000000dd.tmp");
  int writer = open(".GAME0003.DAT.00000000000000cc.tmp", O_RDONLY);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  EXPECT_EQ(RemoveStaleTemporaryFiles("."), 2);
  close(writer);
  EXPECT_EQ(Entries(), (std::vector<std::string>{".GAME0002.DAT.00000000000000bb.tmp",
                                                 ".GAME0003.DAT.00000000000000cc.tmp",
                                                 ".GAME0005.DAT.00000000000000dd.tmp", "GAME0004.DAT"}));
}

TEST_F(SharedFileTest, NamesMatchInAnyCaseAndRewriteKeepsTheName) {
  ASSERT_TRUE(CreateExclusive("Vemofang.Mys", "old\r\n"));
  int err = 0;
  EXPECT_FALSE(CreateExclusive("VEMOFANG.MYS", "x", &err));
  EXPECT_EQ(err, EEXIST);
  ASSERT_TRUE(RewriteShared("VEMOFANG.MYS", "new\r\n"));
  EXPECT_TRUE(AppendShared("vemofang.mys", "more\r\n"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"Vemofang.Mys"});  // no temp file, no second name
  EXPECT_EQ(*ReadWholeFile("VEMOFANG.mys"), "new\r\nmore\r\n");
}

// Within one read of the directory, the names this process makes and
// removes are found and missed as they are now.
TEST_F(SharedFileTest, OneReadOfTheDirectoryFollowsTheProcesssOwnChanges) {
  ASSERT_TRUE(CreateExclusive("Game0001.Log", "a\r\n"));
  DirectoryListingScope once;
  EXPECT_EQ(FindPath("GAME0001.LOG").value_or(""), "Game0001.Log");
  EXPECT_FALSE(FindPath("GAME0001.MSG"));
  ASSERT_TRUE(CreateExclusive("game0001.msg", "b\r\n"));
  EXPECT_EQ(FindPath("GAME0001.MSG").value_or(""), "game0001.msg");
  ASSERT_TRUE(AppendShared("Game0001.Tim", "c\r\n"));
  EXPECT_EQ(ReadSharedFile("GAME0001.TIM").value_or(""), "c\r\n");
  ASSERT_TRUE(AppendShared("GAME0001.TIM", "d\r\n"));
  EXPECT_EQ(ReadSharedFile("GAME0001.TIM").value_or(""), "c\r\nd\r\n");
  ASSERT_TRUE(RewriteShared("game0001.tim", "e\r\n"));
  EXPECT_EQ(ReadSharedFile("GAME0001.TIM").value_or(""), "e\r\n");
  ASSERT_TRUE(RemoveSharedFile("GAME0001.LOG"));
  EXPECT_FALSE(FindPath("GAME0001.LOG"));
  EXPECT_FALSE(CreateExclusive("GAME0001.msg", "x"));
  std::vector<std::string> names = DirectoryEntries(".");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Game0001.Tim", "game0001.msg"}));
}

// Files read side by side are what the reads of the same pass get; what
// the prefetch cannot read (a link, a file that is missing, a read that
// fails) is read and refused as ever; a change of this process's own, and
// the end of the pass, read anew.
TEST_F(SharedFileTest, FilesReadSideBySideServeThatPassOnly) {
  std::vector<std::string> names;
  for (int n = 1; n <= 40; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "GAME%04d.DAT", n);
    names.push_back(name);
    std::ofstream(name, std::ios::binary) << "record " << n;
  }
  ASSERT_EQ(::symlink("GAME0001.DAT", "GAME0041.DAT"), 0);
  names.push_back("GAME0041.DAT");
  names.push_back("GAME0042.DAT");  // missing
  PrefetchSharedFiles(names);       // outside a pass: nothing kept
  std::ofstream("GAME0002.DAT", std::ios::binary) << "changed outside";
  {
    DirectoryListingScope once;
    PrefetchSharedFiles(names);
    // Another machine writes now: this pass keeps what it read.
    std::ofstream("GAME0003.DAT", std::ios::binary) << "changed outside";
    EXPECT_EQ(ReadSharedFile("GAME0002.DAT").value_or(""), "changed outside");
    EXPECT_EQ(ReadSharedFile("GAME0003.DAT").value_or(""), "record 3");
    EXPECT_EQ(ReadSharedFile("GAME0040.DAT").value_or(""), "record 40");
    EXPECT_THROW(ReadSharedFile("GAME0041.DAT"), NotPlainFile);
    int err = 0;
    EXPECT_FALSE(ReadSharedFile("GAME0042.DAT", &err));
    EXPECT_EQ(err, ENOENT);
    ASSERT_TRUE(RewriteShared("GAME0004.DAT", "rewritten"));
    EXPECT_EQ(ReadSharedFile("GAME0004.DAT").value_or(""), "rewritten");
  }
  DirectoryListingScope next;
  EXPECT_EQ(ReadSharedFile("GAME0003.DAT").value_or(""), "changed outside");
  // A read the prefetch leaves alone fails as a read of its own would.
  SetReadFailureForTesting([](const std::string& path) { return path == "GAME0005.DAT" ? EIO : 0; });
  PrefetchSharedFiles(names);
  int err = 0;
  EXPECT_FALSE(ReadSharedFile("GAME0005.DAT", &err));
  EXPECT_EQ(err, EIO);
  SetReadFailureForTesting(nullptr);
  EXPECT_EQ(ReadSharedFile("GAME0005.DAT").value_or(""), "record 5");
}

TEST_F(SharedFileTest, RewriteKeepsTheFileMode) {
  ASSERT_TRUE(CreateExclusive("GAME0001.DAT", "x"));
  ASSERT_EQ(chmod("GAME0001.DAT", 0640), 0);
  ASSERT_TRUE(RewriteShared("GAME0001.DAT", "y"));
  struct stat st {};
  ASSERT_EQ(stat("GAME0001.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Each child does many read-modify-writes, each with two rewrites under one
// lock; a lost lock anywhere would lose increments.
TEST_F(SharedFileTest, ConcurrentReadModifyWritesLoseNothing) {
  ASSERT_TRUE(CreateExclusive("COUNT.TXT", "0"));
  constexpr int kChildren = 8, kRounds = 150;
  EXPECT_TRUE(InChildren(kChildren, [](int) {
    for (int i = 0; i < kRounds; ++i) {
      auto f = LockedFile::Open("count.txt", LockedFile::Create::kNo);
      if (!f) _exit(4);
      f->Rewrite(std::to_string(std::stoi(f->ReadAll()) + 1));
      f->Rewrite(std::to_string(std::stoi(f->ReadAll()) + 1));
    }
  }));
  EXPECT_EQ(*ReadWholeFile("COUNT.TXT"), std::to_string(2 * kChildren * kRounds));
}

TEST_F(SharedFileTest, ConcurrentAppendsStayWhole) {
  constexpr int kChildren = 8, kRounds = 200;
  EXPECT_TRUE(InChildren(kChildren, [](int child) {
    for (int i = 0; i < kRounds; ++i) {
      std::string group = "child " + std::to_string(child) + " line " + std::to_string(i) + "\r\n";
      group += group;  // a group of two lines
      if (!AppendShared("LOG.TXT", group)) _exit(4);
    }
  }));
  std::string data = *ReadWholeFile("LOG.TXT");
  std::set<std::string> seen;
  size_t lines = 0;
  for (size_t at = 0; at < data.size();) {
    size_t end = data.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string first = data.substr(at, end - at);
    size_t end2 = data.find("\r\n", end + 2);
    ASSERT_NE(end2, std::string::npos);
    EXPECT_EQ(data.substr(end + 2, end2 - end - 2), first) << "group split";
    seen.insert(first);
    lines += 2;
    at = end2 + 2;
  }
  EXPECT_EQ(lines, size_t{2 * kChildren * kRounds});
  EXPECT_EQ(seen.size(), size_t{kChildren * kRounds});
}

TEST_F(SharedFileTest, ReadersNeverSeeAHalfWrittenFile) {
  ASSERT_TRUE(CreateExclusive("STATE.DAT", Version(0)));
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int n = 1; n <= 300; ++n) {
      if (!RewriteShared("STATE.DAT", Version(n))) _exit(4);
    }
    _exit(0);
  }
  int last = 0, bad = 0, reads = 0;
  for (;;) {
    int status = 0;
    bool done = waitpid(writer, &status, WNOHANG) == writer;
    int v = VersionOf(*ReadWholeFile("STATE.DAT"));
    ++reads;
    if (v < last) {
      ++bad;  // torn (-1) or going back
    } else {
      last = v;
    }
    if (done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      break;
    }
  }
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(last, 300);
}

// A writer killed at each step of a rewrite leaves the old or the new file.
TEST_F(SharedFileTest, KillAtEveryRewriteStepLeavesOldOrNew) {
  for (int step = 0; step <= 3; ++step) {
    ASSERT_TRUE(RewriteShared("STATE.DAT", Version(step * 10)));
    static int kill_at;
    kill_at = step;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SetRewriteStepHook([](int s) {
        if (s == kill_at) raise(SIGKILL);
      });
      RewriteShared("STATE.DAT", Version(step * 10 + 1));
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "step " << step;
    int v = VersionOf(*ReadWholeFile("STATE.DAT"));
    EXPECT_EQ(v, step == 3 ? step * 10 + 1 : step * 10) << "step " << step;
    // The dead writer's lock is gone.
    EXPECT_TRUE(LockedFile::Open("STATE.DAT", LockedFile::Create::kNo));
  }
}

// A writer that loops over read-modify-writes is killed at random moments;
// the file is always a whole version and never goes back.
TEST_F(SharedFileTest, KillAtRandomMomentsLeavesAWholeVersion) {
  ASSERT_TRUE(CreateExclusive("STATE.DAT", Version(0)));
  std::mt19937 rng(20260314);
  int last = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) {
        auto f = LockedFile::Open("STATE.DAT", LockedFile::Create::kNo);
        if (!f) _exit(4);
        int v = VersionOf(f->ReadAll());
        if (v < 0) _exit(5);
        f->Rewrite(Version(v + 1));
      }
    }
    // Let the writer finish one rewrite, then kill it after a random number
    // of microseconds of busy waiting.
    int status = 0;
    while (VersionOf(*ReadWholeFile("STATE.DAT")) == last) {
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the writer died: " << status;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 4000);
    while (std::chrono::steady_clock::now() < until) {
    }
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself: " << status;
    int v = VersionOf(*ReadWholeFile("STATE.DAT"));
    ASSERT_GT(v, last) << "round " << round;
    last = v;
  }
  // Leftover temporary files are hidden, never match the name, and are
  // known for what they are once their writer is gone.
  for (const auto& name : Entries()) {
    if (name != "STATE.DAT") {
      EXPECT_TRUE(IsTemporaryName(name)) << name;
    }
  }
  RemoveStaleTemporaryFiles(".", -1);
  EXPECT_EQ(Entries(), std::vector<std::string>{"STATE.DAT"});
}

TEST_F(SharedFileTest, RewriteFailureKeepsTheOldFileAndThrows) {
  ASSERT_TRUE(CreateExclusive("STATE.DAT", "old"));
  auto f = LockedFile::Open("STATE.DAT", LockedFile::Create::kNo);
  ASSERT_TRUE(f);
  // A directory in the way of every temporary name cannot be made here, so
  // fail the rename instead: the file's name now points to a directory.
  ASSERT_EQ(rename("STATE.DAT", "MOVED.DAT"), 0);
  fs::create_directory("STATE.DAT");
  fs::create_directory("STATE.DAT/x");  // a non-empty directory cannot be renamed over
  EXPECT_THROW(f->Rewrite("new"), RuntimeError);
  EXPECT_EQ(*ReadWholeFile("MOVED.DAT"), "old");
  for (const auto& name : Entries()) EXPECT_NE(name[0], '.') << "temporary file left: " << name;
}

}  // namespace
}  // namespace doorkit

namespace doorkit {
namespace {

// A file made with LockedFile::CreateExclusive is whole and locked before
// anyone else can open it by name.
TEST(SharedFileCreate, NewFileIsHandedBackLocked) {
  const doorkit::testing::TempDir temp("vemo-create");
  const auto& dir = temp.dir();
  const std::string path = (dir / "GAME0001.DAT").string();
  auto held = LockedFile::CreateExclusive(path, "record");
  ASSERT_TRUE(held);
  int other = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // taken by the creator
  int err = 0;
  EXPECT_FALSE(LockedFile::CreateExclusive((dir / "game0001.dat").string(), "x", &err));
  EXPECT_EQ(err, EEXIST);
  held.reset();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  EXPECT_EQ(*ReadWholeFile(path), "record");
}

}  // namespace
}  // namespace doorkit
