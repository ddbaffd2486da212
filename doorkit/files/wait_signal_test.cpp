// The wait signal's seam in programs that are no test's: what it refuses,
// and a pipe nobody reads.
#include "doorkit/files/wait_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/work_dir.h"

namespace doorkit {
namespace {

std::string Notes(const std::string& log) { return testing::FileBytes(log); }

// The seam in a program that is no test's: the descriptor named is the
// caller's line or something on its way to him. No record goes there, the
// program runs on, and the kit's log says why.
TEST(WaitSignalSeam, ADescriptorOnTheCallersWayIsRefused) {
  struct Case {
    const char* what;
    int standard;        // the descriptor is put there in the child (-1: not)
    bool another_number;  // and named by a duplicate of it
    const char* value;   // the variable as written; nullptr: the number
    const char* note;
  };
  const Case cases[] = {
      {"standard input", 0, false, nullptr, "is standard input, output or errors"},
      {"standard output", 1, false, nullptr, "is standard input, output or errors"},
      {"standard errors", 2, false, nullptr, "is standard input, output or errors"},
      {"standard output under another number", 1, true, nullptr, "is the pipe of standard input, output or errors"},
      {"a terminal", -1, false, nullptr, "is no pipe"},
      {"a socket, such as the line", -1, false, nullptr, "is no pipe"},
      {"a pipe's read end", -1, false, nullptr, "is no pipe's write end"},
      {"no number", -1, false, "1x", "names no descriptor"},
      {"a closed descriptor", -1, false, "999", "is not open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::TempDir temp("vemo-seam");
    const std::string log = (temp.dir() / "DOORKIT.LOG").string();
    const std::string what = c.what;
    // `mine` is the child's end, `theirs` what the caller would see of it.
    int mine = -1, theirs = -1;
    if (what == "a terminal") {
      ASSERT_EQ(openpty(&theirs, &mine, nullptr, nullptr, nullptr), 0);
    } else if (what == "a socket, such as the line" || what == "standard input") {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      mine = pair[0];
      theirs = pair[1];
    } else {
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      mine = what == "a pipe's read end" ? ends[0] : ends[1];
      theirs = what == "a pipe's read end" ? ends[1] : ends[0];
    }
    std::fflush(nullptr);  // nothing of ours buffered for the child's exit to write
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(20);  // a blocked write ends the child
      close(theirs);
      int named = mine;
      if (c.standard >= 0) {
        dup2(mine, c.standard);
        named = c.another_number ? dup(c.standard) : c.standard;
      }
      setenv("DOORKIT_WAIT_FD", c.value ? c.value : std::to_string(named).c_str(), 1);
      wait_signal::Start(log);
      wait_signal::Pause();
      wait_signal::LockWait();
      wait_signal::ArmKeyWait(true);
      wait_signal::BeforeBlockingReceive();
      std::exit(std::getenv("DOORKIT_WAIT_FD") == nullptr ? 0 : 3);  // E, were it taken
    }
    close(mine);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fcntl(theirs, F_SETFL, O_NONBLOCK);
    char buf[256];
    const ssize_t got = read(theirs, buf, sizeof buf);
    EXPECT_LE(got, 0) << "reached the caller's side: " << std::string(buf, static_cast<size_t>(std::max<ssize_t>(got, 0)));
    close(theirs);
    const std::string notes = Notes(log);
    EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;
  }
}

// Nobody reads the pipe: the program never blocks on it. What fits goes in
// whole records, the rest is dropped, and the log says so once.
TEST(WaitSignalSeam, AFullPipeDropsRecordsAndNeverBlocks) {
  const testing::TempDir temp("vemo-seam");
  const std::string log = (temp.dir() / "DOORKIT.LOG").string();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  const int kPauses = 2000;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(20);
    close(ends[0]);
    setenv("DOORKIT_WAIT_FD", std::to_string(ends[1]).c_str(), 1);
    wait_signal::Start(log);
    for (int i = 0; i < kPauses; ++i) wait_signal::Pause();
    std::exit(0);  // E does not fit either
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string records;
  char buf[4096];
  for (ssize_t n; (n = read(ends[0], buf, sizeof buf)) > 0;) records.append(buf, static_cast<size_t>(n));
  close(ends[0]);
  const auto lines = std::count(records.begin(), records.end(), '\n');
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, kPauses);
  for (size_t at = 0; at < records.size(); at += 6) EXPECT_EQ(records.substr(at, 6), "P 0 0\n") << at;
  const std::string notes = Notes(log);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;
  EXPECT_NE(notes.find("dropped"), std::string::npos) << notes;
}

}  // namespace
}  // namespace doorkit
