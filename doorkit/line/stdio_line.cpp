// The caller's line on stdin/stdout: a pty or pipes from the host, or the
// sysop's own terminal.
//
// A terminal is put into raw mode (no echo, no line editing, no signal keys,
// no flow control, no CR/LF translation in either direction) and given back
// as it was when the line goes, at exit, and on a crash or SIGQUIT/SIGINT.
// SIGHUP and SIGTERM only mark the carrier as lost; the door then ends the
// call in order.
// SIGPIPE is ignored, so a closed pipe shows as EPIPE: carrier lost.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "doorkit/line/hangup.h"
#include "doorkit/line/line.h"
#include "doorkit/line/receive.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {
namespace {

// The terminal's settings before raw mode, for the exit paths.
struct termios g_saved_termios;
volatile sig_atomic_t g_termios_saved = 0;

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction g_fatal_signals[] = {{SIGSEGV, {}}, {SIGABRT, {}}, {SIGBUS, {}}, {SIGFPE, {}},
                                 {SIGILL, {}},  {SIGQUIT, {}}, {SIGINT, {}}};

void RestoreTerminal() {
  if (g_termios_saved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    g_termios_saved = 0;
  }
}

// Gives the terminal back, then lets the signal do what it did before.
void OnFatalSignal(int sig) {
  RestoreTerminal();
  for (auto& saved : g_fatal_signals) {
    if (saved.signal == sig) sigaction(sig, &saved.action, nullptr);
  }
  raise(sig);  // delivered with the old action once this handler returns
}

void InstallSignalHandlers(bool terminal) {
  static bool installed_fatal = false;
  WatchHangUp();
  if (terminal && !installed_fatal) {
    installed_fatal = true;
    std::atexit(RestoreTerminal);
    for (auto& saved : g_fatal_signals) {
      struct sigaction sa {};
      sa.sa_handler = OnFatalSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = 0;
      sigaction(saved.signal, &sa, &saved.action);
    }
  }
}

bool EnterRawMode() {
  struct termios t {};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return false;
  if (!g_termios_saved) {
    g_saved_termios = t;
    g_termios_saved = 1;
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

class StdioLine : public Line {
 public:
  StdioLine(bool local, int send_stall_ms) : local_(local), send_stall_ms_(send_stall_ms) {
    bool terminal = isatty(STDIN_FILENO) == 1;
    InstallSignalHandlers(terminal);
    if (terminal) raw_ = EnterRawMode();
  }

  ~StdioLine() override {
    if (raw_) RestoreTerminal();
  }

  bool Send(std::string_view bytes) override {
    // Small pieces, each after the line has room for it, so a host that
    // stops reading ends the call after send_stall_ms instead of never.
    constexpr size_t kPiece = 512;
    while (!bytes.empty()) {
      if (!Alive()) return false;
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      int ready = poll(&p, 1, send_stall_ms_);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return lost_ = true, false;
      }
      if (ready == 0) return lost_ = true, false;  // nothing taken for too long
      ssize_t n = write(STDOUT_FILENO, bytes.data(), std::min(bytes.size(), kPiece));
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return lost_ = true, false;  // EPIPE, EIO after hang-up, ...
      }
      wait_signal::CountSent(static_cast<size_t>(n));
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Alive();
  }

  bool Receive(std::string& out, int timeout_ms) override {
    if (!Alive()) return false;
    if (!ReceiveInput(STDIN_FILENO, false, timeout_ms, out)) return lost_ = true, false;
    return true;
  }

  bool IsLocal() const override { return local_; }

 private:
  bool Alive() const { return !lost_ && !HungUp(); }

  bool local_;
  int send_stall_ms_;
  bool raw_ = false;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<Line> MakeStdioLine(bool local, int send_stall_ms) {
  return std::make_unique<StdioLine>(local, send_stall_ms);
}

}  // namespace doorkit
