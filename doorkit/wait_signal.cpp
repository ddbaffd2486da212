/*
 * Keeps two running byte counts and one descriptor, which is -1 until Start() accepts a value. The
 * event functions all go through Write(), which puts the current counts on one line; a failed
 * write sets the descriptor back to -1, so later events write nothing.
 */
#include "doorkit/wait_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace doorkit::wait_signal {
namespace {

constexpr const char* kVariable = "DOORKIT_WAIT_FD";

std::atomic<uint64_t> g_received{0};
std::atomic<uint64_t> g_sent{0};
std::atomic<int> g_fd{-1};
bool g_started = false;
bool g_armed = false;

void Write(char kind) {
  const int fd = g_fd.load();
  if (fd < 0) return;
  // The longest record fits: a letter, two blanks, two numbers of up to 20 digits, the newline and
  // the final NUL make 45 bytes.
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
  if (n < 0) {
    if (errno == EPIPE) {
      // The zero timeout takes a pending SIGPIPE without waiting; left pending, it would be
      // delivered once the old mask is restored.
      const timespec none{};
      sigtimedwait(&pipe_signal, nullptr, &none);
    }
    g_fd = -1;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void AtExit() { Write('E'); }

}  // namespace

void Start() {
  if (g_started) return;
  // Set before the checks, so a first call that finds no usable value is final too.
  g_started = true;
  const char* value = std::getenv(kVariable);
  if (value == nullptr) return;
  char* end = nullptr;
  const long fd = std::strtol(value, &end, 10);
  ::unsetenv(kVariable);
  // The whole value must be a number from 0 to 1048576, checked before the casts to int; "7x" is
  // refused.
  if (end == value || *end != '\0' || fd < 0 || fd > 1 << 20) return;
  // Fails when the number is not an open descriptor.
  const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
  if (flags < 0) return;
  ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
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
