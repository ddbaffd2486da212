// The kit's wait signal from a door in a child process on a telnet socket:
// each record comes at the moment it names, with the line's raw byte counts.
#include "doorkit/files/wait_signal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/line/line.h"
#include "doorkit/testing/fakes.h"
#include "doorkit/testing/work_dir.h"

namespace doorkit {
namespace {

// The door of the child: greets, takes keys and tells what it got.
[[noreturn]] void RunDoor(int line_fd, int signal_fd) {
  wait_signal::Start("");
  // The descriptor is the kit's now: no program it starts inherits it.
  if (std::getenv("DOORKIT_WAIT_FD") != nullptr || (fcntl(signal_fd, F_GETFD) & FD_CLOEXEC) == 0) std::_Exit(3);
  auto clock = MakeSystemClock();
  testing::FakeRandom random;
  DoorTimings timings;
  timings.no_pause = true;
  timings.escape_timeout_ms = 150;
  try {
    Door door(MakeTelnetSocketLine(line_fd), *clock, random, CallInfo{}, timings);
    door.Write("Hallo");
    const int first = door.GetKey();  // 255, sent doubled
    door.Pause(5000);                 // P, at once: pauses are off
    door.Write(first == 255 ? " 255" : " ?");
    const int second = door.GetKey();  // ESC alone: a key only once its time is up
    door.Write(second == 27 ? " ESC" : " ?");
    door.GetKey();  // after telnet commands alone, still waiting
  } catch (const EndProgram&) {
    std::_Exit(4);
  }
  std::exit(0);  // E at exit
}

struct Record {
  char kind = 0;
  unsigned long long received = 0, sent = 0;
};

class WaitSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    int line[2], records[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    ASSERT_EQ(pipe2(records, O_CLOEXEC), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(line[1]);
      close(records[0]);
      fcntl(records[1], F_SETFD, 0);
      setenv("DOORKIT_WAIT_FD", std::to_string(records[1]).c_str(), 1);
      RunDoor(line[0], records[1]);
    }
    close(line[0]);
    close(records[1]);
    caller_ = line[1];
    records_ = records[0];
  }
  void TearDown() override {
    close(caller_);
    close(records_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  Record Next() {
    Record r;
    std::string text;
    char c = 0;
    while (read(records_, &c, 1) == 1 && c != '\n') text.push_back(c);
    EXPECT_EQ(std::sscanf(text.c_str(), "%c %llu %llu", &r.kind, &r.received, &r.sent), 3) << text;
    return r;
  }
  // Reads what the door sent, up to `total` bytes since the start; true
  // when exactly that many came (nothing beyond is there yet). The end of
  // the line once the door has exited is no byte beyond.
  bool ReadUpTo(unsigned long long total) {
    char buf[4096];
    while (got_.size() < total) {
      const ssize_t n = read(caller_, buf, std::min<size_t>(sizeof buf, total - got_.size()));
      if (n <= 0) return false;
      got_.append(buf, static_cast<size_t>(n));
    }
    pollfd p{caller_, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) return true;
    return recv(caller_, buf, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  void Send(const std::string& bytes) { ASSERT_EQ(write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  pid_t pid_ = -1;
  int caller_ = -1, records_ = -1;
  std::string got_;
};

TEST_F(WaitSignal, EachRecordCountsTheRawBytesOfTheLineAtItsMoment) {
  // The greeting and the telnet negotiation have gone out before the wait.
  Record r = Next();
  EXPECT_EQ(r.kind, 'K');
  EXPECT_EQ(r.received, 0u);
  ASSERT_TRUE(ReadUpTo(r.sent));
  EXPECT_EQ(got_.substr(0, 3), "\xff\xfb\x01");  // IAC WILL ECHO first
  EXPECT_NE(got_.find("Hallo"), std::string::npos);

  // Key 255 is two bytes on the line; then the pause.
  Send("\xff\xff");
  r = Next();
  EXPECT_EQ(r.kind, 'P');
  EXPECT_EQ(r.received, 2u);
  r = Next();
  EXPECT_EQ(r.kind, 'K');
  EXPECT_EQ(r.received, 2u);
  ASSERT_TRUE(ReadUpTo(r.sent));
  EXPECT_NE(got_.find(" 255"), std::string::npos);

  // A lone ESC may begin a sequence: no wait is told until it is a key.
  Send("\x1b");
  r = Next();
  EXPECT_EQ(r.kind, 'K');
  EXPECT_EQ(r.received, 3u);
  ASSERT_TRUE(ReadUpTo(r.sent));
  // (The blank before it may be left out: that cell is blank already.)
  EXPECT_NE(got_.find("ESC", got_.find(" 255")), std::string::npos) << ::testing::PrintToString(got_);

  // Telnet commands alone are read, and the wait told again.
  Send("\xff\xfc\x18");  // IAC WONT TERMINAL-TYPE
  r = Next();
  EXPECT_EQ(r.kind, 'K');
  EXPECT_EQ(r.received, 6u);

  Send("x");
  r = Next();
  EXPECT_EQ(r.kind, 'E');
  EXPECT_EQ(r.received, 7u);
  EXPECT_TRUE(ReadUpTo(r.sent));
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace doorkit
