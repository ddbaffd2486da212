// The kit's log is written as the data files are: never through a link,
// never into a FIFO or a device, a line whole or not at all, and a log that
// cannot be written ends nothing.
#include "doorkit/files/kit_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/in_temp_dir.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;

constexpr DateTime kWhen{2026, 3, 14, 6, 12, 30, 0, 0};

using testing::FileBytes;

// Runs `body` in a child with standard error going to `err_file` and
// standard input and output elsewhere (as when the caller's line is a
// socket); the child's exit status.
int InChild(const std::string& err_file, bool err_is_output, const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(err_is_output ? err : null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    body();
    _exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using KitLog = testing::InTempDir;

TEST_F(KitLog, LinesGoOnlyIntoAPlainFile) {
  EXPECT_EQ(KitLogProblem("DOORKIT.LOG"), "");
  AppendKitLog("DOORKIT.LOG", 2, kWhen, "Carrier lost.");
  AppendKitLog("doorkit.log", 3, kWhen, "Time used up.");  // any case of the name
  EXPECT_EQ(FileBytes("DOORKIT.LOG"), "2026-03-14 12:30:00 node 2 Carrier lost.\n"
                                 "2026-03-14 12:30:00 node 3 Time used up.\n");
  EXPECT_EQ(KitLogProblem("DOORKIT.LOG"), "");

  // Under the log's name: what no line may go into. Each append returns
  // at once and leaves it as it was.
  std::ofstream("elsewhere", std::ios::binary) << "sysop's file\n";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a link to a file", [] { fs::create_symlink("elsewhere", "L1.LOG"); }},
      {"a dangling link", [] { fs::create_symlink("nowhere", "L2.LOG"); }},
      {"a FIFO nobody reads", [] { ASSERT_EQ(::mkfifo("L3.LOG", 0644), 0); }},
      {"a directory", [] { fs::create_directory("L4.LOG"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "L" + std::to_string(++n) + ".LOG";
    c.make();
    AppendKitLog(name, 1, kWhen, "Carrier lost.");
    EXPECT_NE(KitLogProblem(name), "") << c.what;
  }
  EXPECT_EQ(FileBytes("elsewhere"), "sysop's file\n");
  EXPECT_FALSE(fs::exists("nowhere"));

  // A FIFO that someone reads gets nothing either.
  ASSERT_EQ(::mkfifo("L5.LOG", 0644), 0);
  const int reader = ::open("L5.LOG", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  AppendKitLog("L5.LOG", 1, kWhen, "Carrier lost.");
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
}

// The sysop learns once per program that the log is not written, on
// standard error, but never on the caller's line.
TEST_F(KitLog, ALogThatCannotBeWrittenIsToldOnStandardErrorOnce) {
  fs::create_symlink("/nowhere", "DOORKIT.LOG");
  const std::string log = (fs::current_path() / "DOORKIT.LOG").string();
  auto twice = [&] {
    AppendKitLog(log, 1, kWhen, "Carrier lost.");
    AppendKitLog(log, 1, kWhen, "Carrier lost.");
  };
  ASSERT_EQ(InChild("err", false, twice), 0);
  EXPECT_EQ(FileBytes("err"), log + " is a symbolic link or no plain file: the kit's log is not written\n");
  ASSERT_EQ(InChild("line", true, twice), 0);  // standard error is the caller's line
  EXPECT_EQ(FileBytes("line"), "");
}

// A line that does not fit (the disk full a few bytes on) is cut back:
// the log holds whole lines only, and the next one goes in.
TEST_F(KitLog, ALineThatDoesNotFitIsCutBack) {
  const std::string log = (fs::current_path() / "DOORKIT.LOG").string();
  AppendKitLog(log, 1, kWhen, "Carrier lost.");
  const std::string first = FileBytes("DOORKIT.LOG");
  ASSERT_EQ(InChild("err", false,
                    [&] {
                      signal(SIGXFSZ, SIG_IGN);
                      struct rlimit limit {first.size() + 5, first.size() + 5};
                      setrlimit(RLIMIT_FSIZE, &limit);
                      AppendKitLog(log, 1, kWhen, "Time used up.");
                    }),
            0);
  EXPECT_EQ(FileBytes("DOORKIT.LOG"), first);
  AppendKitLog("DOORKIT.LOG", 1, kWhen, "Time used up.");
  EXPECT_EQ(FileBytes("DOORKIT.LOG"), first + "2026-03-14 12:30:00 node 1 Time used up.\n");
}

}  // namespace
}  // namespace doorkit
