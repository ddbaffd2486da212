#include "doorkit/hangup.h"

#include <csignal>

namespace doorkit {
namespace {

volatile sig_atomic_t g_hung_up = 0;

void OnHangUp(int) { g_hung_up = 1; }

}  // namespace

void WatchHangUp() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked poll or write returns at once
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool HungUp() { return g_hung_up != 0; }

}  // namespace doorkit
