#include "doorkit/files/wait_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "doorkit/base/clock.h"
#include "doorkit/files/kit_log.h"

namespace doorkit::wait_signal {
namespace {

constexpr const char* kVariable = "DOORKIT_WAIT_FD";

std::atomic<uint64_t> g_received{0};
std::atomic<uint64_t> g_sent{0};
std::atomic<int> g_fd{-1};
bool g_started = false;
bool g_armed = false;
std::string g_log_path;
std::atomic<bool> g_drop_told{false};

void Note(const std::string& message) {
  if (!g_log_path.empty()) AppendKitLog(g_log_path, 0, MakeSystemClock()->Now(), message);
}

void Write(char kind) {
  const int fd = g_fd.load();
  if (fd < 0) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%c %llu %llu\n", kind,
                                   static_cast<unsigned long long>(g_received.load()),
                                   static_cast<unsigned long long>(g_sent.load()));
  // A reader that has gone away ends the records, not the program: SIGPIPE
  // is held back for this one write and taken if it came.
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  ssize_t n;
  do {
    n = ::write(fd, line, static_cast<size_t>(length));
  } while (n < 0 && errno == EINTR);
  const int error = n < 0 ? errno : 0;
  if (error == EPIPE) {
    const timespec none{};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (error == EAGAIN || error == EWOULDBLOCK) {
    // The pipe is full, nobody reads it: the record is dropped, never waited
    // for. (A record is far shorter than PIPE_BUF: it goes whole or not.)
    if (!g_drop_told.exchange(true))
      Note("Wait signal: its pipe is full (nobody reads it); records that do not fit are dropped.");
  } else if (error != 0) {
    g_fd = -1;
  }
}

void AtExit() { Write('E'); }

/// Why the descriptor may not carry the records; empty when it may. Only a
/// pipe's write end of its own will do, never the caller's line or anything
/// a record could reach his screen from: standard input, output and errors
/// (whatever they are, and under another number), a terminal, a socket (the
/// line the kit is handed is one).
std::string Refusal(int fd) {
  if (fd <= STDERR_FILENO) return "is standard input, output or errors";
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "is not open";
  if (!S_ISFIFO(st.st_mode)) return "is no pipe";
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    struct stat other {};
    if (::fstat(standard, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
      return "is the pipe of standard input, output or errors";
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || (status & O_ACCMODE) == O_RDONLY) return "is no pipe's write end";
  return {};
}

}  // namespace

void Start(const std::string& log_path) {
  if (g_started) return;
  g_started = true;
  g_log_path = log_path;
  const char* value = std::getenv(kVariable);
  if (value == nullptr) return;
  const std::string text = value;
  ::unsetenv(kVariable);
  char* end = nullptr;
  const long fd = std::strtol(text.c_str(), &end, 10);
  std::string refusal;
  if (end == text.c_str() || *end != '\0' || fd < 0 || fd > 1 << 20) refusal = "names no descriptor";
  else refusal = Refusal(static_cast<int>(fd));
  if (refusal.empty()) {
    // Never blocks the program: a record that does not fit is dropped.
    const int status = ::fcntl(static_cast<int>(fd), F_GETFL);
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (status < 0 || flags < 0 || ::fcntl(static_cast<int>(fd), F_SETFL, status | O_NONBLOCK) != 0 ||
        ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC) != 0)
      refusal = "cannot be set up";
  }
  if (!refusal.empty()) {
    // The descriptor is left alone; the program runs on without records.
    std::string shown;
    for (char c : text.substr(0, 20)) shown += c >= ' ' && c <= '~' ? c : '?';
    Note("Wait signal: DOORKIT_WAIT_FD=" + shown + " " + refusal + "; no records are written.");
    return;
  }
  g_fd = static_cast<int>(fd);
  std::atexit(AtExit);
}

void CountReceived(std::size_t bytes) { g_received += bytes; }
void CountSent(std::size_t bytes) { g_sent += bytes; }
uint64_t Received() { return g_received.load(); }
uint64_t Sent() { return g_sent.load(); }

void ArmKeyWait(bool armed) { g_armed = armed; }

void BeforeBlockingReceive() {
  if (g_armed) Write('K');
}

void Pause() { Write('P'); }
void LockWait() { Write('L'); }

}  // namespace doorkit::wait_signal
