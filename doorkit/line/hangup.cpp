#include "doorkit/line/hangup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace doorkit {
namespace {

volatile sig_atomic_t g_hung_up = 0;
// The handler also writes a byte here, so a wait that polls it wakes even
// when the signal came just before the wait began.
int g_wake[2] = {-1, -1};

void OnHangUp(int) {
  const int saved = errno;
  g_hung_up = 1;
  if (g_wake[1] >= 0) {
    const char b = 1;
    ssize_t ignored = ::write(g_wake[1], &b, 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

void WatchHangUp() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll or write returns at once
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool HungUp() { return g_hung_up != 0; }

int HangUpWakeFd() { return g_wake[0]; }

}  // namespace doorkit
