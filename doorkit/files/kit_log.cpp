#include "doorkit/files/kit_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "doorkit/files/paths.h"

namespace doorkit {
namespace {

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// Tells the sysop, once per process and problem, that the log is not
/// written: on standard error, unless that is the caller's line (a door on
/// a terminal has it there too, and the caller is not to read it).
void TellNotWritten(const std::string& problem) {
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    std::lock_guard<std::mutex> held(mutex);
    if (!told.insert(problem).second) return;
  }
  if (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO)) return;
  std::fprintf(stderr, "%s: the kit's log is not written\n", problem.c_str());
}

}  // namespace

std::string KitLogProblem(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) != 0) {
    if (errno != ENOENT) return resolved + ": " + std::strerror(errno);
    const size_t slash = resolved.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    if (::access(dir.c_str(), W_OK) != 0) return resolved + " cannot be made: " + std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) return resolved + " is a symbolic link or no plain file";
  if (::access(resolved.c_str(), W_OK) != 0) return resolved + ": " + std::strerror(errno);
  return {};
}

void AppendKitLog(const std::string& path, int node, const DateTime& when, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d node %d ", when.year, when.month,
                when.day, when.hour, when.minute, when.second, node);
  const std::string line = std::string(stamp) + std::string(message) + "\n";
  // As a data file: no link followed, nothing opened that is no plain file
  // (a FIFO with no reader, a device), the line in whole or not at all.
  const std::string resolved = ResolvePath(path);
  const int fd = ::open(resolved.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int e = errno;
    TellNotWritten(e == ELOOP || e == ENXIO || e == EISDIR ? resolved + " is a symbolic link or no plain file"
                                                           : resolved + ": " + std::strerror(e));
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    TellNotWritten(resolved + " is a symbolic link or no plain file");
    return;
  }
  // Held while the line goes in, so that one that does not fit is cut back
  // without cutting another node's.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  const off_t start = ::lseek(fd, 0, SEEK_END);
  std::string_view rest = line;
  int e = 0;
  while (!rest.empty() && e == 0) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n > 0) rest.remove_prefix(static_cast<size_t>(n));
    else if (n == 0) e = EIO;
    else if (errno != EINTR) e = errno;
  }
  if (e != 0) {
    if (rest.size() < line.size() && start >= 0) {
      while (::ftruncate(fd, start) != 0 && errno == EINTR) {
      }
    }
    TellNotWritten(resolved + ": " + std::strerror(e));
  }
  ::close(fd);  // drops the lock
}

}  // namespace doorkit
