/*
 * Polls the descriptor together with the hang-up pipe, then reads at most 4096 bytes a turn and
 * passes them on. The loop ends when `out` has grown, the time is up or the line is lost. HungUp
 * is checked before and after the poll, so a signal wins over waiting bytes.
 */
#include "doorkit/line/receive.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "doorkit/line/hangup.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {

bool ReceiveInput(int fd, bool socket, int timeout_ms, std::string& out, const TakeBytes& take) {
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    if (HungUp()) return false;
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      // Counted anew each turn, so signals and bare commands do not stretch the wait: 300 of 1000
      // ms gone leaves 700.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    if (wait_ms != 0) wait_signal::BeforeBlockingReceive();
    pollfd fds[2] = {{fd, POLLIN, 0}, {HangUpWakeFd(), POLLIN, 0}};
    const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;  // a signal: look at HungUp again
      return false;
    }
    if (HungUp()) return false;
    if (n == 0) return true;
    const pollfd& p = fds[0];
    if (p.revents == 0) continue;
    // A hang-up that comes with POLLIN goes on to the read, so the last bytes are not lost.
    if ((p.revents & POLLIN) == 0) return false;  // POLLHUP, POLLERR, POLLNVAL

    char buf[4096];
    const ssize_t got = socket ? recv(fd, buf, sizeof buf, MSG_DONTWAIT) : read(fd, buf, sizeof buf);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;  // EIO on a pty whose other side is gone, ECONNRESET, ...
    }
    wait_signal::CountReceived(static_cast<size_t>(got));
    const std::string_view bytes(buf, static_cast<size_t>(got));
    const size_t before = out.size();
    if (!take) out.append(bytes);
    else if (!take(bytes, out)) return false;
    // At 0 ms one read is enough, even without input.
    if (out.size() > before || wait_ms == 0) return true;
  }
}

}  // namespace doorkit
