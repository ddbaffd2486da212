/*
 * Drives the caller's lines over real socket pairs, pipes and pseudo-terminals, and checks the
 * bytes at both ends, the carrier result and the terminal settings. The fixture tests run in this
 * process: the line holds one end of a socket pair and the test plays the client on the other.
 * Tests that replace stdin/stdout or raise signals run in a forked child, because the hang-up flag
 * is process-wide and is not cleared once set. Such a child reports by exit code: 0 is a pass, a
 * small number tells which step failed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "doorkit/line/line.h"
#include "doorkit/line/receive.h"
#include "doorkit/line/telnet.h"

namespace doorkit {
namespace {

using namespace doorkit::telnet;

// Takes ints so that 255 and 0 can stand in a list: 255 would be a narrowing error for a signed
// char, and a C string would end at the 0.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// What the caller's side has received so far (nothing blocks).
std::string Drain(int fd) {
  std::string out;
  char buf[1024];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // End of file must stop the loop too, as a closed peer stays readable for poll.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void SendAll(int fd, const std::string& bytes) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // The line sends its telnet offers while it is built, so 15 bytes already wait at fds_[1]. A
    // test that checks later answers has to drain them first.
    line_ = MakeTelnetSocketLine(fds_[0]);
    ASSERT_NE(line_, nullptr);
  }
  void TearDown() override {
    // The line goes first and leaves its socket open, as it does not own an inherited one; the
    // fixture closes it.
    line_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
  std::unique_ptr<Line> line_;
};

TEST_F(SocketLineTest, NegotiatesAtStartAndDoublesIac) {
  EXPECT_EQ(Drain(fds_[1]), B({kIac, kWill, kOptEcho, kIac, kWill, kOptSga, kIac, kDo, kOptSga, kIac,
                               kWill, kOptBinary, kIac, kDo, kOptBinary}));
  EXPECT_TRUE(line_->Send(B({'a', 255, 'b'})));
  EXPECT_EQ(Drain(fds_[1]), B({'a', 255, 255, 'b'}));
  EXPECT_FALSE(line_->IsLocal());
}

TEST_F(SocketLineTest, StripsCommandsAndAnswers) {
  Drain(fds_[1]);
  // Expected result piece by piece: DO ECHO only accepts what the line offered at the start and
  // gets no answer, WILL NAWS is answered with DO NAWS, the size report (80 by 25) gives no input,
  // 255 255 is one data byte, and the 0 after CR is kept.
  SendAll(fds_[1], B({'h', kIac, kDo, kOptEcho, kIac, kWill, kOptNaws, kIac, kSb, kOptNaws, 0, 80, 0, 25,
                      kIac, kSe, 'i', 255, 255, '\r', 0}));
  std::string in;
  ASSERT_TRUE(line_->Receive(in, 1000));
  EXPECT_EQ(in, B({'h', 'i', 255, '\r', 0}));
  EXPECT_EQ(Drain(fds_[1]), B({kIac, kDo, kOptNaws}));
}

// The client that never ends its sub-negotiation loses no key typed after it.
TEST_F(SocketLineTest, EndlessSubnegotiationLosesNoLaterKey) {
  Drain(fds_[1]);
  // The option byte and the fill make exactly kMaxSubnegotiation bytes after SB, with no IAC SE.
  // The very next byte must already count as input.
  SendAll(fds_[1], B({kIac, kSb, kOptTtype}) + std::string(kMaxSubnegotiation - 1, 'v') + "ok");
  std::string in;
  ASSERT_TRUE(line_->Receive(in, 1000));
  EXPECT_EQ(in, "ok");
}

TEST_F(SocketLineTest, CommandsAloneAreNoInput) {
  Drain(fds_[1]);
  SendAll(fds_[1], B({kIac, kWill, kOptSga}));
  std::string in;
  // With a timeout of 0 the first call reads the three command bytes and returns true with
  // nothing; the second finds the socket empty.
  EXPECT_TRUE(line_->Receive(in, 0));
  EXPECT_EQ(in, "");
  EXPECT_TRUE(line_->Receive(in, 0));
  EXPECT_EQ(in, "");
}

TEST_F(SocketLineTest, ClosedPeerIsCarrierLost) {
  SendAll(fds_[1], "x");
  close(fds_[1]);
  // Marks the end as closed, so TearDown does not close the number again.
  fds_[1] = -1;
  std::string in;
  // Bytes sent before the close are still delivered; the loss shows on the next call.
  EXPECT_TRUE(line_->Receive(in, 1000));
  EXPECT_EQ(in, "x");
  EXPECT_FALSE(line_->Receive(in, 1000));
  EXPECT_FALSE(line_->Send("more"));  // EPIPE, and no SIGPIPE kills the test
}

// The receive loop both lines share, on a pipe and on a socket.
TEST(ReceiveInputTest, TakesWhatIsThereAndTellsTheEnd) {
  // `take` left empty means the bytes are appended as they are; `alive` and `out` are the expected
  // result and text.
  struct Case {
    const char* name;
    bool socket;
    std::string written;
    bool writer_closed;
    TakeBytes take;
    bool alive;
    std::string out;
  };
  const TakeBytes nothing = [](std::string_view, std::string&) { return true; };
  const TakeBytes lost = [](std::string_view, std::string&) { return false; };
  const TakeBytes upcase = [](std::string_view bytes, std::string& out) {
    for (char c : bytes) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return true;
  };
  // "bytes then end of file" expects true because one call ends with the first input it gets; the
  // end would show only on the call after it.
  const Case cases[] = {
      {"bytes waiting", false, "ab", false, {}, true, "ab"},
      {"nothing waiting", false, "", false, {}, true, ""},
      {"end of file", false, "", true, {}, false, ""},
      {"bytes then end of file", false, "ab", true, {}, true, "ab"},
      {"through take", true, "ab", false, upcase, true, "AB"},
      {"bytes that are no input", true, "ab", false, nothing, true, ""},
      {"take loses the line", true, "ab", false, lost, false, ""},
      {"peer gone", true, "", true, {}, false, ""},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(c.socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds), 0);
    const int reader = fds[0], writer = fds[1];
    if (!c.written.empty()) {
      // The 2 holds because each non-empty text in the table has two bytes.
      ASSERT_EQ(write(writer, c.written.data(), c.written.size()), 2);
    }
    // On Linux an empty pipe without a writer polls as a hang-up with no data, while a closed
    // socket polls as readable and then reads 0. The table covers both ways to the same false.
    if (c.writer_closed) close(writer);
    std::string out;
    EXPECT_EQ(ReceiveInput(reader, c.socket, 0, out, c.take), c.alive) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
    close(reader);
    if (!c.writer_closed) close(writer);
  }
}

TEST(MakeTelnetSocketLineTest, RefusesWhatIsNoSocket) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // A refusal leaves the descriptor open, so the test still closes it.
  EXPECT_EQ(MakeTelnetSocketLine(p[0]), nullptr);
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(MakeTelnetSocketLine(-1), nullptr);
  EXPECT_EQ(MakeTelnetSocketLine(987), nullptr);  // not open
  int dgram[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, dgram), 0);
  // A datagram socket passes the is-a-socket check and is refused for its type.
  EXPECT_EQ(MakeTelnetSocketLine(dgram[0]), nullptr);
  close(dgram[0]);
  close(dgram[1]);
}

// Runs `child` in a forked process with the given stdin/stdout while the
// test goes on with `parent`; returns the child's exit code (a signal death
// shows as 100 + signal).
int InChild(int in_fd, int out_fd, const std::function<int()>& child,
            const std::function<void()>& parent = [] {}) {
  pid_t pid = fork();
  if (pid == 0) {
    // A negative descriptor leaves that stream as the child inherited it.
    if (in_fd >= 0 && in_fd != STDIN_FILENO) dup2(in_fd, STDIN_FILENO);
    if (out_fd >= 0 && out_fd != STDOUT_FILENO) dup2(out_fd, STDOUT_FILENO);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent. Gtest
    // failures in the child would not reach the parent, so the children return codes instead.
    _exit(child());
  }
  // Runs before waitpid, so the parent can exchange bytes with a child that is waiting for them.
  parent();
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(StdioLineTest, PipeEndIsCarrierLost) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], "ab", 2), 2);
  // Closed before the fork: a write end inherited by the child would keep the pipe open, and the
  // end of file would never come. The same goes for the read end of `out` and EPIPE.
  close(in[1]);
  close(out[0]);  // nobody reads the door's output
  int code = InChild(in[0], out[1], [] {
    auto line = MakeStdioLine(false);
    std::string got;
    if (!line->Receive(got, 1000) || got != "ab") return 1;
    if (line->Receive(got, 1000)) return 2;  // EOF
    if (line->Send("x")) return 3;           // EPIPE, SIGPIPE ignored
    return line->IsLocal() ? 4 : 0;
  });
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(code, 0);
}

// SIGHUP, and SIGTERM from a host that ends the door, are a hang-up: the
// call ends in order instead of by the signal.
TEST(StdioLineTest, HangUpAndTerminateSignalsAreCarrierLost) {
  // One child per signal, since the first would leave the flag set for the second.
  for (int sig : {SIGHUP, SIGTERM}) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    int code = InChild(in[0], -1, [sig] {
      // The line must exist before raise, as building it installs the handler; otherwise the
      // signal would kill the child.
      auto line = MakeStdioLine(true);
      if (!line->IsLocal()) return 1;
      raise(sig);
      std::string got;
      // No time limit: in[1] is still open, so only the signal can end this call. The repeat
      // checks that the line stays lost.
      if (line->Receive(got, -1)) return 2;
      if (line->Receive(got, -1)) return 2;
      return line->Send("x") ? 3 : 0;
    });
    close(in[0]);
    close(in[1]);
    EXPECT_EQ(code, 0) << "signal " << sig;
  }
}

TEST(SocketLineHangUpTest, HangUpSignalIsCarrierLost) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int code = InChild(-1, -1, [&] {
    auto line = MakeTelnetSocketLine(fds[0]);
    if (!line) return 1;
    raise(SIGHUP);  // the host hangs up: no death by signal, no log line lost
    std::string got;
    if (line->Receive(got, -1)) return 2;
    return line->Send("x") ? 3 : 0;
  });
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(code, 0);
}

TEST(StdioLineTest, TerminalIsRawAndGivenBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string shown;
  int code = InChild(
      slave, slave,
      [] {
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        if ((before.c_lflag & ECHO) == 0) return 10;  // a fresh pty starts cooked
        {
          // The inner scope destroys the line, and so restores the terminal, before the settings
          // are read again.
          auto line = MakeStdioLine(false);
          termios t{};
          tcgetattr(STDIN_FILENO, &t);
          if (t.c_lflag & (ECHO | ICANON | ISIG)) return 1;
          if (t.c_iflag & (ICRNL | IXON)) return 2;
          if (t.c_oflag & OPOST) return 3;
          if (t.c_cc[VMIN] != 1 || t.c_cc[VTIME] != 0) return 4;
          // With output processing still on, the caller would get "a\r\n".
          if (!line->Send("a\n")) return 5;
          std::string got;
          if (!line->Receive(got, 5000)) return 6;
          // In cooked mode the CR would turn into "\n" and Ctrl-C would raise SIGINT.
          if (got != "\r\x03") return 7;  // CR untranslated, Ctrl-C a key
        }
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        return after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                       after.c_oflag == before.c_oflag
                   ? 0
                   : 8;
      },
      [&] {
        // The door's "\n" arrives untranslated; then the caller types.
        char buf[16];
        // Blocks until the child's output comes, which is after raw mode is set; keys written
        // earlier could meet the cooked settings.
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) shown.assign(buf, static_cast<size_t>(n));
        ssize_t w = write(master, "\r\x03", 2);
        (void)w;
      });
  close(slave);
  close(master);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(shown, "a\n");
}

TEST(StdioLineTest, TerminalIsGivenBackWhenKilled) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  int code = InChild(slave, slave, [] {
    auto line = MakeStdioLine(false);
    // The child dies inside raise, so neither the line's destructor nor an exit handler runs; only
    // the signal handler can restore the terminal before it raises the signal again.
    raise(SIGQUIT);
    return 0;
  });
  // Shows that the old action was put back: death by SIGQUIT (3) gives 103.
  EXPECT_EQ(code, 100 + SIGQUIT);
  termios after{};
  // The parent kept the slave open, so the settings the child left can still be read.
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace doorkit

namespace doorkit {
namespace {

// A caller's side that takes no bytes ends the call instead of holding the
// door (and its node) forever; with no stall allowed the test needs no wait.
TEST(LineSendStall, SocketPeerThatReadsNothingIsLost) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto line = MakeTelnetSocketLine(fds[0], 0);
  ASSERT_TRUE(line);
  // 8 MiB is far more than a default socket buffer holds: the first sends are taken, then the
  // buffer is full and a poll of 0 ms gives up.
  EXPECT_FALSE(line->Send(std::string(8 << 20, 'x')));
  close(fds[0]);
  close(fds[1]);
}

TEST(LineSendStall, PipeThatIsNotReadIsLost) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  int code = InChild(-1, out[1], [] {
    auto line = MakeStdioLine(false, 0);
    // The read end stays open, so the loss comes from the stall and not from EPIPE. A default
    // Linux pipe of 64 KiB is full after 128 pieces of 512 bytes, well short of 1 MiB.
    return line->Send(std::string(1 << 20, 'x')) ? 1 : 0;
  });
  close(out[0]);
  close(out[1]);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace doorkit
