// Shared files: locking across processes, atomic rewrites under kills,
// appends in one piece, names in any case.
#include "doorkit/files/sharedfile.h"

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

#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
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
    SetDirectoryFlushHook(nullptr);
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

// Files the sysop or the host provides that are no plain file (a FIFO, a
// device, through a link or not) are never waited on or read, and none is
// read past the most its kind may hold: each gives its errno at once. Each
// read runs in a child whose alarm, a safety net only, ends one that hangs.
TEST_F(SharedFileTest, ProvidedFilesAreNeverWaitedOnNorReadPastTheirSize) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_symlink("fifo", "link-to-fifo");
  fs::create_symlink("/dev/zero", "link-to-zero");
  fs::create_symlink("/dev/null", "link-to-null");
  { std::ofstream("gigabyte"); }
  ASSERT_EQ(::truncate("gigabyte", 1 << 30), 0);
  { std::ofstream("at-the-limit") << std::string(1000, 'x'); }
  { std::ofstream("one-past") << std::string(1001, 'x'); }
  ASSERT_EQ(mkfifo("GAME0001.LOG", 0644), 0);
  struct Case {
    const char* name;
    int err;  // 0: read
  };
  for (const Case& c : {Case{"fifo", ENODEV}, Case{"link-to-fifo", ENODEV}, Case{"link-to-zero", ENODEV},
                        Case{"/dev/urandom", ENODEV}, Case{"link-to-null", ENODEV}, Case{"gigabyte", EFBIG},
                        Case{"one-past", EFBIG}, Case{"at-the-limit", 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(doorkit::testing::InChildren(1, [&](int) {
      ::alarm(10);
      int err = -1;
      const std::optional<std::string> read = ReadWholeFile(c.name, &err, 1000);
      if (err != c.err || read.has_value() != (c.err == 0) || (read && read->size() != 1000)) throw err;
    }));
  }
  EXPECT_TRUE(doorkit::testing::InChildren(1, [&](int) {
    ::alarm(10);
    int err = 0;
    if (ReadSharedFile("gigabyte", &err, 1000) || err != EFBIG) throw err;
    try {
      ReadSharedFile("GAME0001.LOG");
    } catch (const NotPlainFile&) {
      return;
    }
    throw 0;
  }));
  EXPECT_EQ(UnreadableReason("link-to-zero", ENODEV, 1000),
            "is a symbolic link to /dev/zero (a character device), no plain file");
  EXPECT_EQ(UnreadableReason("gigabyte", EFBIG, 64 * 1024), "is larger than 64 KB, more than any such file");
  EXPECT_EQ(DescribeFileAt("fifo"), "a FIFO");
  EXPECT_EQ(DescribeFileAt("gone"), "nothing");
  fs::create_symlink("gone", "dangling");
  EXPECT_EQ(DescribeFileAt("dangling"), "a dangling symbolic link to gone");
  EXPECT_TRUE(fs::is_fifo("fifo"));
  EXPECT_EQ(fs::file_size("gigabyte"), 1u << 30);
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
  make(".GAME0006.DAT.00000000000000ee.tmp", -120); // stamped by a clock far ahead: goes
  make(".GAME0007.DAT.00000000000000ff.tmp", -5);   // a clock a little ahead: stays
  fs::create_symlink("/nowhere", ".GAME0005.DAT.00000000000000dd.tmp");
  int writer = open(".GAME0003.DAT.00000000000000cc.tmp", O_RDONLY);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  EXPECT_EQ(RemoveStaleTemporaryFiles("."), 3);
  close(writer);
  EXPECT_EQ(Entries(), (std::vector<std::string>{".GAME0002.DAT.00000000000000bb.tmp",
                                                 ".GAME0003.DAT.00000000000000cc.tmp",
                                                 ".GAME0005.DAT.00000000000000dd.tmp",
                                                 ".GAME0007.DAT.00000000000000ff.tmp", "GAME0004.DAT"}));
  // Any age: every one whose writer is gone (now the third's too), a time a
  // moment ahead of the clock (a new file's may be) included.
  EXPECT_EQ(RemoveStaleTemporaryFiles(".", -1), 3);
  EXPECT_EQ(Entries(), (std::vector<std::string>{".GAME0005.DAT.00000000000000dd.tmp", "GAME0004.DAT"}));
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

// The directory flushes the layer makes: the directory's descriptor and
// what fsync() said; a result to give back instead (0: what fsync said).
struct Flush {
  dev_t dev;
  ino_t ino;
  int fd, result;
};
std::vector<Flush> g_flushes;
int g_flush_answer = 0;

int RecordFlush(int dir_fd, int result) {
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode)) st = {};
  g_flushes.push_back({st.st_dev, st.st_ino, dir_fd, result});
  return g_flush_answer != 0 ? g_flush_answer : result;
}

// Every rename, link, new name and removal of a data file is followed by a
// flush of its own directory that succeeds; the working directory is opened
// once for all of them, and again only when the process moves to another.
// An append to a file that is there changes no name.
TEST_F(SharedFileTest, EveryNameChangeIsFlushedInItsDirectory) {
  fs::create_directory("sub");
  struct Case {
    const char* what;
    std::function<void(const std::string& in)> change;
    std::size_t flushes;
  };
  const Case cases[] = {
      {"exclusive create", [](const std::string& in) { EXPECT_TRUE(CreateExclusive(in + "A.DAT", "a")); }, 1},
      {"rewrite", [](const std::string& in) { EXPECT_TRUE(RewriteShared(in + "A.DAT", "b")); }, 1},
      {"new name, then rewrite", [](const std::string& in) { EXPECT_TRUE(RewriteShared(in + "B.DAT", "b")); }, 2},
      {"append to a new file", [](const std::string& in) { EXPECT_TRUE(AppendShared(in + "C.DAT", "c")); }, 1},
      {"append", [](const std::string& in) { EXPECT_TRUE(AppendShared(in + "C.DAT", "c")); }, 0},
      {"removal", [](const std::string& in) { EXPECT_TRUE(RemoveSharedFile(in + "a.dat")); }, 1},
      {"rewrite of a locked file",
       [](const std::string& in) { LockedFile::Open(in + "B.DAT", LockedFile::Create::kNo)->Rewrite("c"); }, 1},
  };
  SetDirectoryFlushHook(RecordFlush);
  // The working directory, a path into another, and the working directory
  // once the process has moved into that other.
  const std::pair<const char*, const char*> places[] = {{"", "."}, {"sub/", "sub"}, {"", "."}};
  int working_fd = -1;
  for (const auto& [prefix, dir] : places) {
    if (&prefix == &places[2].first) {
      ASSERT_EQ(::chdir("sub"), 0);
      working_fd = -1;
      for (const char* name : {"B.DAT", "C.DAT"}) fs::remove(name);
    }
    struct stat in {};
    ASSERT_EQ(::stat(dir, &in), 0);
    for (const Case& c : cases) {
      g_flushes.clear();
      c.change(prefix);
      ASSERT_EQ(g_flushes.size(), c.flushes) << c.what << " in " << dir;
      for (const Flush& f : g_flushes) {
        EXPECT_EQ(f.result, 0) << c.what;
        EXPECT_TRUE(f.dev == in.st_dev && f.ino == in.st_ino) << c.what << " in " << dir << ": another directory flushed";
        if (*prefix != '\0') continue;
        if (working_fd < 0) working_fd = f.fd;
        EXPECT_EQ(f.fd, working_fd) << c.what << ": the working directory opened again";
      }
    }
  }
  ASSERT_EQ(::chdir(".."), 0);
}

// A flush that fails is the failure of the change it follows, and the
// change is taken back: a rewrite leaves the old contents and throws, an
// exclusive create makes nothing. A file system that cannot flush a
// directory at all (EINVAL) is no failure.
TEST_F(SharedFileTest, AFailedDirectoryFlushFailsTheChange) {
  ASSERT_TRUE(CreateExclusive("STATE.DAT", "old"));
  SetDirectoryFlushHook(RecordFlush);
  g_flush_answer = EIO;
  {
    auto f = LockedFile::Open("STATE.DAT", LockedFile::Create::kNo);
    ASSERT_TRUE(f);
    EXPECT_THROW(f->Rewrite("new"), RuntimeError);
    EXPECT_EQ(*ReadWholeFile("STATE.DAT"), "old");
    EXPECT_EQ(f->ReadAll(), "old");
    // Still held: the name's file is the holder's.
    const int other = ::open("STATE.DAT", O_RDONLY);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
  }
  int err = 0;
  EXPECT_FALSE(CreateExclusive("NEW.DAT", "x", &err));
  EXPECT_EQ(err, EIO);
  EXPECT_FALSE(fs::exists("NEW.DAT"));
  EXPECT_FALSE(RemoveSharedFile("STATE.DAT", &err));
  EXPECT_EQ(err, EIO);
  for (const auto& name : Entries()) EXPECT_NE(name[0], '.') << "temporary file left: " << name;

  g_flush_answer = EINVAL;
  EXPECT_TRUE(CreateExclusive("NEW.DAT", "x"));
  EXPECT_TRUE(RewriteShared("NEW.DAT", "y"));
  EXPECT_EQ(*ReadWholeFile("NEW.DAT"), "y");
  g_flush_answer = 0;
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
