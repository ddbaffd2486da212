/*
 * Builds stamp, message and newline into one string and hands it to the log in a single write;
 * neither a failed open nor a failed write is reported back to the caller.
 */
#include "doorkit/kit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "doorkit/paths.h"

namespace doorkit {

void AppendKitLog(const std::string& path, int node, const DateTime& when, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d node %d ", when.year, when.month,
                when.day, when.hour, when.minute, when.second, node);
  std::string line = std::string(stamp) + std::string(message) + "\n";
  int fd = ::open(ResolvePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace doorkit
