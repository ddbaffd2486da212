/*
 * Runs a telnet line on one end of a local socket pair while the test plays the caller on the
 * other. What the line sends is drained there and compared byte for byte, and what the test sends
 * must come out of Receive without its telnet commands. The negotiation goes out when the line is
 * made, so tests that look at later output drain it first. The last test offers descriptors that
 * are no stream socket.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "doorkit/line.h"
#include "doorkit/telnet.h"

namespace doorkit {
namespace {

using namespace doorkit::telnet;

// Takes ints so that 255 and 0 can be listed as numbers; a NUL stays part of the string.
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
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void SendAll(int fd, const std::string& bytes) {
  // A failure here returns from this helper only; the calling test goes on.
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    line_ = MakeTelnetSocketLine(fds_[0]);
    ASSERT_NE(line_, nullptr);
  }
  void TearDown() override {
    // The line goes before the descriptor it works on is closed.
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
  SendAll(fds_[1], B({'h', kIac, kDo, kOptEcho, kIac, kWill, kOptNaws, kIac, kSb, kOptNaws, 0, 80, 0, 25,
                      kIac, kSe, 'i', 255, 255, '\r', 0}));
  std::string in;
  ASSERT_TRUE(line_->Receive(in, 1000));
  EXPECT_EQ(in, B({'h', 'i', 255, '\r', 0}));
  // One reply in all: DO ECHO agrees with what the line offered at the start, while the window
  // offer is accepted.
  EXPECT_EQ(Drain(fds_[1]), B({kIac, kDo, kOptNaws}));
}

TEST_F(SocketLineTest, CommandsAloneAreNoInput) {
  Drain(fds_[1]);
  SendAll(fds_[1], B({kIac, kWill, kOptSga}));
  std::string in;
  // True with nothing read means the caller is still there; false is kept for a lost line.
  EXPECT_TRUE(line_->Receive(in, 0));
  EXPECT_EQ(in, "");
  EXPECT_TRUE(line_->Receive(in, 0));
  EXPECT_EQ(in, "");
}

TEST_F(SocketLineTest, ClosedPeerIsCarrierLost) {
  SendAll(fds_[1], "x");
  close(fds_[1]);
  // Tells TearDown that this end is closed already, so the number is not closed twice.
  fds_[1] = -1;
  std::string in;
  EXPECT_TRUE(line_->Receive(in, 1000));
  EXPECT_EQ(in, "x");
  EXPECT_FALSE(line_->Receive(in, 1000));
  EXPECT_FALSE(line_->Send("more"));  // EPIPE, and no SIGPIPE kills the test
}

TEST(MakeTelnetSocketLineTest, RefusesWhatIsNoSocket) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(MakeTelnetSocketLine(p[0]), nullptr);
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(MakeTelnetSocketLine(-1), nullptr);
  EXPECT_EQ(MakeTelnetSocketLine(987), nullptr);  // not open
  int dgram[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, dgram), 0);
  EXPECT_EQ(MakeTelnetSocketLine(dgram[0]), nullptr);
  close(dgram[0]);
  close(dgram[1]);
}

}  // namespace
}  // namespace doorkit
