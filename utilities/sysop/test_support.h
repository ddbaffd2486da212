// Test support for the sysop's programs: a throw-away installation with the
// program and the door beside it, the program started on a terminal of its
// own, door calls and other writers at work meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "doorkit/testing/caller.h"
#include "doorkit/testing/children.h"

namespace sysop::testing {

using doorkit::testing::Caller;
using doorkit::testing::DoorInstallation;

class SysopInstallation {
 public:
  explicit SysopInstallation(const std::string& program)
      : program_(program), files_(std::string(VEMO_BINARY_DIR) + "/door", program) {}

  DoorInstallation& files() { return files_; }
  const std::string& dir() const { return files_.dir(); }

  /// Starts the program on a pty of its own, with the kit's --no-pause.
  /// `file_size_limit`: see Caller::Options.
  std::unique_ptr<Caller> Start(int columns = 80, int rows = 25, long long file_size_limit = -1) const {
    Caller::Options options;
    options.columns = columns;
    options.rows = rows;
    options.file_size_limit = file_size_limit;
    options.program = files_.program_path();
    options.args = {"--no-pause"};
    options.cwd = dir();
    options.local_console = true;
    return Caller::Start(options);
  }

  /// One call of the door by `first` `last` in this directory, through the
  /// start-up to the main menu; `at_menu` acts there, then the caller quits.
  void CallDoor(const std::string& first, const std::string& last, const std::function<void(Caller&)>& at_menu) {
    namespace fs = std::filesystem;
    if (!fs::exists(dir() + "/vemofang")) {
      fs::copy_file(std::string(VEMO_BINARY_DIR) + "/door/vemofang", dir() + "/vemofang");
      files_.WriteFile("vemofang.cf1", files_.NodeConfig(1));
    }
    files_.WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Testbox", first, last, 1));
    auto door = Caller::Start({.program = dir() + "/vemofang",
                               .args = {"-N", "1", "-D", "DORINFO1.DEF", "--no-pause"},
                               .cwd = dir()});
    ASSERT_TRUE(door->Answer("Welche Grafikdarstellung", "1"));
    ASSERT_TRUE(door->Answer("Version 1.2", "x"));
    ASSERT_TRUE(door->WaitReady());
    at_menu(*door);
    door->Type("q");
    EXPECT_TRUE(door->WaitFor("...bis zum naechsten Mal !"));
    EXPECT_EQ(door->WaitExit(), 0);
  }

  /// Runs `change` in a process of its own in this directory, as another
  /// node's door would, and waits for it.
  void InOtherProcess(const std::function<void()>& change) const {
    EXPECT_TRUE(doorkit::testing::InChildren(1, [&](int) {
      std::filesystem::current_path(dir());
      change();
    }));
  }

 private:
  std::string program_;
  DoorInstallation files_;
};

}  // namespace sysop::testing
