// End-to-end caller: starts a real door program the way a BBS does and
// plays the caller's side.
//
// Over a pty the program sees a terminal on stdin/stdout (the way Linux
// hosts start native doors); over a telnet socket it gets a connected TCP
// socket on a handle named in its options or drop file, and the caller here
// speaks telnet back. Everything the program sends is fed into a screen
// model, which the test reads:
//
//     auto c = Caller::Start({.program = door, .args = {"-N", "1"}, .cwd = dir});
//     ASSERT_TRUE(c->WaitFor("Welche Grafikdarstellung"));
//     c->Type("1");
//     EXPECT_EQ(c->WaitExit(), 0);
//
// A program that draws on the sysop's own terminal (a local console, which
// gets UTF-8 and xterm colours) is read back into the same CP437 screen
// model with local_console set.
//
// Waits have deadlines (they poll the program's output); nothing sleeps.
#pragma once

#include <sys/types.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/screen.h"

namespace doorkit::testing {

class Caller {
 public:
  /// kConnect: the caller listens on a loopback port (the literal "{port}"
  /// in args names it) and the program connects to it, as hosts with a
  /// socket mode of that kind do; the bytes go as they are, no telnet.
  enum class Mode { kPty, kTelnetSocket, kConnect };
  struct Options {
    std::string program;
    std::vector<std::string> args{};  // after the program name
    std::string cwd{};
    Mode mode = Mode::kPty;
    /// kTelnetSocket: the literal "{socket}" in args or in the file named by
    /// socket_file is replaced by the handle number the program inherits.
    std::string socket_file{};
    std::string socket_file_template{};
    /// kPty: the window size the program's terminal reports.
    int columns = 80;
    int rows = 25;
    /// The program draws for a UTF-8 xterm (CP437 shown as UTF-8, bright
    /// colours as SGR 90-97): its output is turned back into CP437 and
    /// BBS colour codes before the screen model sees it.
    bool local_console = false;
    /// Largest file the program may write, in bytes (RLIMIT_FSIZE, with
    /// SIGXFSZ ignored, so a write beyond it fails as on a full disk);
    /// negative: no limit.
    long long file_size_limit = -1;
  };

  static std::unique_ptr<Caller> Start(const Options& options);
  ~Caller();

  /// Sends keys (bytes); over telnet byte 255 is doubled.
  void Type(std::string_view keys);
  /// Reads output until the screen shows `cp437_text` somewhere (or, with
  /// row > 0, at that row and column). False at the deadline.
  bool WaitFor(std::string_view cp437_text, int row = 0, int column = 0, int timeout_ms = 10000);
  /// As WaitFor, but also true when the text was shown only for a moment:
  /// a message that the program covers again within the same read (a
  /// pause that --no-pause skips) counts as soon as it stood complete.
  bool WaitForPassing(std::string_view cp437_text, int row = 0, int column = 0, int timeout_ms = 10000);
  /// From now on, looks for `cp437_text` on the screen after every byte
  /// received (for texts that stand only a while).
  void Watch(std::string_view cp437_text);
  /// How often a row of the screen came to show a watched text since Watch.
  int TimesShown(std::string_view cp437_text) const;
  bool Showed(std::string_view cp437_text) const { return TimesShown(cp437_text) > 0; }
  /// The screen as it stood when a watched text first came; blank if never.
  Screen FirstShown(std::string_view cp437_text) const;
  /// Reads until no output came for `quiet_ms` and the program is blocked
  /// waiting for input.
  void WaitQuiet(int quiet_ms = 60, int timeout_ms = 10000);
  /// WaitQuiet for several callers at once: returns when each of them has
  /// been quiet for `quiet_ms` and waits for input (or has ended).
  static void WaitQuietAll(const std::vector<Caller*>& callers, int quiet_ms = 60, int timeout_ms = 10000);
  /// WaitFor, then WaitQuiet, then Type: the safe way to answer a prompt.
  bool Answer(std::string_view cp437_text, std::string_view keys);
  /// Reads until the program ends; returns its exit code (-1: killed or
  /// still running at the deadline).
  int WaitExit(int timeout_ms = 10000);
  /// Closes the caller's side of the line (hang-up).
  void HangUp();

  Screen& screen() { return screen_; }
  const std::string& output() const { return output_; }
  /// Telnet negotiation bytes the program sent (IAC sequences), for checks.
  const std::string& telnet_commands() const { return telnet_; }
  pid_t pid() const { return pid_; }

 private:
  Caller() = default;
  static std::unique_ptr<Caller> StartConnected(const Options& options);
  bool ReadSome(int timeout_ms);
  bool ProgramWaits() const;
  bool KeysPending() const;
  long long BytesRead() const;  // the program's rchar, -1 when unknown
  void TakeTelnet(std::string_view bytes);
  void Show(std::string_view bytes);
  bool Shows(std::string_view text, int row, int column) const;

  Mode mode_ = Mode::kPty;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool eof_ = false;
  int exit_code_ = -2;
  long long keys_read_at_ = 0;
  Screen screen_;
  std::string output_;
  std::string telnet_;
  int telnet_state_ = 0;
  unsigned char telnet_verb_ = 0;
  bool local_console_ = false;
  std::string console_pending_;  // an unfinished UTF-8 character or escape code
  // While WaitForPassing reads: the text looked for, and whether it stood.
  std::string_view passing_text_;
  int passing_row_ = 0;
  int passing_column_ = 0;
  bool passing_seen_ = false;
  struct Watched {
    std::string text;
    std::array<bool, Screen::kRows> on_row{};
    int times = 0;
    Screen first;
  };
  std::vector<Watched> watched_;
  void Look(int row);
};

/// A throw-away door installation in a temporary directory: the program
/// copied in, a configuration file for a node, a drop file, GRAPH/ copied
/// from a built installation when there is one. Removed on destruction.
class DoorInstallation {
 public:
  /// `built_door_dir` holds the built programs (and GRAPH/).
  DoorInstallation(const std::string& built_door_dir, const std::string& program);
  ~DoorInstallation();
  const std::string& dir() const { return dir_; }
  std::string program_path() const { return dir_ + "/" + program_; }
  /// Writes a file into the installation (bytes as given).
  void WriteFile(const std::string& name, std::string_view contents) const;
  std::string ReadFile(const std::string& name) const;
  /// vemofang.cf<node> of a test box: the drop file DORINFO<node>.DEF in
  /// this directory, 10 games, 5 per player, 3 started per player.
  std::string NodeConfig(int node, int countdown = 3) const;
  /// A DORINFO1.DEF in the usual 13-line layout, CR LF.
  static std::string Dorinfo(const std::string& bbs, const std::string& first, const std::string& last,
                             int graphics, int minutes = 60);
  /// A DOOR32.SYS, CR LF.
  static std::string Door32(int comm_type, const std::string& handle, const std::string& alias,
                            int emulation, int minutes, int node);

 private:
  std::string dir_;
  std::string program_;
};

}  // namespace doorkit::testing
