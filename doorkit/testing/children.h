// Several processes at once, as several nodes' doors are: each body runs
// in a child process of its own, and all are released at the same moment.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace doorkit::testing {

/// Runs `body(i)` for each i below `count`, each in a child process, all
/// started together once every child is there; succeeds when each child
/// exits 0 (a body that throws exits 1).
inline ::testing::AssertionResult InChildren(int count, const std::function<void(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return ::testing::AssertionFailure() << "no pipe";
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      int code = 0;
      try {
        body(i);
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  std::string failed;
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    if (waitpid(children[i], &status, 0) != children[i] || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed += " " + std::to_string(i) + " (status " + std::to_string(status) + ")";
  }
  if (static_cast<int>(children.size()) < count) failed += " (fork failed)";
  if (failed.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "children failed:" << failed;
}

}  // namespace doorkit::testing
