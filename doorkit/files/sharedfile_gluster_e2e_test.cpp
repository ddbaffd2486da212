// The shared-file layer on a real network file system: one GlusterFS
// volume mounted twice, as two machines (doorkit/testing/gluster_rig.h).
// Processes on both mounts lock, rewrite, append and create the same files
// at once; what one machine did must be what the other sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "doorkit/files/sharedfile.h"
#include "doorkit/testing/gluster_rig.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;
using testing::GlusterRig;

class OnGluster : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    rig_ = GlusterRig::Start(&why);
    if (!rig_) GTEST_SKIP() << why;
    a_ = rig_->mount_a();
    b_ = rig_->mount_b();
  }

  /// Runs `work(k)` in `n` processes at once, k = 0..n-1 (the even ones are
  /// given mount a, the odd ones mount b); true when every one exited 0.
  static bool InProcesses(int n, const std::function<int(int)>& work) {
    std::vector<pid_t> pids;
    for (int k = 0; k < n; ++k) {
      const pid_t pid = fork();
      if (pid == 0) {
        int code = 1;
        try {
          code = work(k);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "process %d: %s\n", k, e.what());
          code = 2;
        }
        if (code != 0) std::fprintf(stderr, "process %d: exit %d\n", k, code);
        _exit(code);
      }
      pids.push_back(pid);
    }
    bool all = true;
    for (pid_t pid : pids) {
      int status = 0;
      all = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
    }
    return all;
  }
  std::string MountOf(int k) const { return k % 2 == 0 ? a_ : b_; }

  std::unique_ptr<GlusterRig> rig_;
  std::string a_, b_;
};

TEST_F(OnGluster, TheDirectoryLockHoldsAcrossMachinesWhereADirectoryFlockDoesNot) {
  {
    auto held = DirectoryLock::Take(a_);
    ASSERT_TRUE(held.has_value());
    const int other = ::open((b_ + "/" + kDirectoryLockName).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0) << "the lock file is a plain file both machines see";
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
  const int other = ::open((b_ + "/" + kDirectoryLockName).c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "let go when the holder lets go";
  ::close(other);

  // What the lock file is for: the directory's own flock is each machine's alone.
  const int dir_a = ::open(a_.c_str(), O_RDONLY | O_DIRECTORY), dir_b = ::open(b_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(dir_a, LOCK_EX | LOCK_NB), 0);
  std::printf("a directory's flock on this GlusterFS volume is %s\n",
              ::flock(dir_b, LOCK_EX | LOCK_NB) == 0 ? "NOT shared between the machines" : "shared");
  ::close(dir_a);
  ::close(dir_b);
}

TEST_F(OnGluster, RewritesAndAppendsOfBothMachinesAreAllKept) {
  // Four processes, two a machine, each add one to a counter (read under
  // the lock, rewritten through a rename) and append a line, many times: a
  // lock on a replaced inode, or a length the other machine's append made
  // stale, loses some.
  ASSERT_TRUE(RewriteShared(a_ + "/COUNT.DAT", "0"));
  ASSERT_TRUE(RewriteShared(a_ + "/LINES.LOG", ""));
  constexpr int kProcesses = 4, kEach = 40;
  ASSERT_TRUE(InProcesses(kProcesses, [&](int k) {
    for (int i = 0; i < kEach; ++i) {
      int e = 0;
      auto file = LockedFile::Open(MountOf(k) + "/COUNT.DAT", LockedFile::Create::kNo, &e);
      if (!file) {
        std::fprintf(stderr, "process %d: COUNT.DAT: %s\n", k, std::strerror(e));
        return 3;
      }
      file->Rewrite(std::to_string(std::stoi(file->ReadAll()) + 1));
      if (!AppendShared(MountOf(k) + "/LINES.LOG", std::to_string(k) + " " + std::to_string(i) + "\r\n")) return 4;
    }
    return 0;
  }));
  EXPECT_EQ(ReadSharedFile(b_ + "/COUNT.DAT").value_or(""), std::to_string(kProcesses * kEach));
  const std::string lines = ReadSharedFile(a_ + "/LINES.LOG").value_or("");
  std::set<std::string> distinct;
  for (std::size_t at = 0, end; (end = lines.find("\r\n", at)) != std::string::npos; at = end + 2)
    distinct.insert(lines.substr(at, end - at));
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kProcesses * kEach)) << lines;
  EXPECT_EQ(lines.size() % 2, 0u);
}

TEST_F(OnGluster, AnExclusiveCreateHasOneWinnerAcrossMachines) {
  constexpr int kNames = 12, kProcesses = 4;
  ASSERT_TRUE(InProcesses(kProcesses, [&](int k) {
    for (int n = 0; n < kNames; ++n) {
      int err = 0;
      const std::string name = MountOf(k) + "/GAME" + std::to_string(1000 + n) + ".DAT";
      if (CreateExclusive(name, std::to_string(k), &err)) {
        if (!AppendShared(MountOf(k) + "/WINNERS.LOG", std::to_string(n) + "\n")) return 4;
        continue;
      }
      if (err != EEXIST) return 3;
    }
    return 0;
  }));
  std::string winners = ReadSharedFile(b_ + "/WINNERS.LOG").value_or("");
  std::multiset<std::string> made_by;
  for (std::size_t at = 0, end; (end = winners.find('\n', at)) != std::string::npos; at = end + 1)
    made_by.insert(winners.substr(at, end - at));
  for (int n = 0; n < kNames; ++n) EXPECT_EQ(made_by.count(std::to_string(n)), 1u) << "record " << n;
  for (int n = 0; n < kNames; ++n) {
    const auto made = ReadSharedFile(b_ + "/GAME" + std::to_string(1000 + n) + ".DAT");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->size(), 1u) << "one writer's whole contents";
  }
  for (const auto& entry : fs::directory_iterator(a_))
    EXPECT_FALSE(IsTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(OnGluster, ALinkMadeOnOneMachineIsRefusedOnTheOther) {
  ASSERT_TRUE(RewriteShared(a_ + "/REAL.DAT", "x"));
  fs::create_symlink("REAL.DAT", a_ + "/PLAYERS.DAT");
  fs::create_symlink("REAL.DAT", a_ + "/" + kDirectoryLockName);
  EXPECT_THROW(ReadSharedFile(b_ + "/PLAYERS.DAT"), NotPlainFile);
  EXPECT_THROW(LockedFile::Open(b_ + "/PLAYERS.DAT", LockedFile::Create::kIfMissing), NotPlainFile);
  EXPECT_THROW(DirectoryLock::Take(b_), NotPlainFile);
  EXPECT_EQ(ReadSharedFile(b_ + "/REAL.DAT").value_or(""), "x");
}

TEST_F(OnGluster, AnOldTemporaryFileIsKeptWhileItsWriterOnTheOtherMachineLives) {
  // The file's mtime is another machine's clock: hours old by this one's,
  // it is still removed only once nobody holds it.
  const std::string name = ".PLAYERS.DAT.0123456789abcdef.tmp";
  const int writer = ::open((a_ + "/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  fs::last_write_time(a_ + "/" + name, fs::file_time_type::clock::now() - std::chrono::hours(3));
  EXPECT_EQ(RemoveStaleTemporaryFiles(b_, 60), 0);
  EXPECT_TRUE(fs::exists(b_ + "/" + name));
  // The writer lets go. (Unlocked first: FUSE sends a close's release to
  // the server after close returns, an unlock before it returns.)
  ASSERT_EQ(::flock(writer, LOCK_UN), 0);
  ::close(writer);
  EXPECT_EQ(RemoveStaleTemporaryFiles(b_, 60), 1);
  EXPECT_FALSE(fs::exists(b_ + "/" + name));
}

}  // namespace
}  // namespace doorkit
