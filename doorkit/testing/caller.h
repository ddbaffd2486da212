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
// The caller's terminal answers the kit's questions at the start (the
// device attributes, the cursor position, over telnet the window size) the
// moment it reads them, from its screen model, as a real terminal does; a
// silent_terminal answers none.
//
// A program that draws on the sysop's own terminal (a local console, which
// gets UTF-8 and xterm colours) is read back into the same CP437 screen
// model with local_console set.
//
// The caller knows when the program waits: it passes the program the kit's
// wait signal (doorkit/files/wait_signal.h) and reads its records beside the line.
// A record counts the line's bytes, so the caller sees the screen exactly as
// the program left it at that record, and knows whether every key typed has
// been read. Type sends each key once the program waits for one with all
// earlier keys read; WaitFor looks at the screen each time the program waits
// for a key, WaitForPassing also at each pause. Nothing depends on silence.
//
// Every wait has a deadline (generous: a loaded machine is slow, never
// silent). A wait that runs out, or that can no longer succeed (the program
// waits for a key and the text is not there, or it has ended), fails: it
// says what it waited for, how long, and shows the screen, through the
// failure hook (ADD_FAILURE in the test binaries; standard error elsewhere),
// and returns false (WaitExit: -1).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/work_dir.h"

namespace doorkit::testing {

/// How long a wait may take before it fails: long enough for a door under
/// sanitizers on a loaded machine.
inline constexpr int kWaitMs = 60000;

/// The caller's answer to ESC [ c unless told otherwise: qodem's in its ANSI
/// and AVATAR emulations (three bytes of a VT100 answer), as the screen
/// model draws both.
inline constexpr std::string_view kAnsiAvatarAttributes = "\x1b[?";

/// Where a wait was called from, for its failure (the call's own place as
/// a default argument: Where::Here()).
struct Where {
  const char* file;
  int line;
  static Where Here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) { return {file, line}; }
};

class Caller {
 public:

  /// kConnect: the caller listens on a loopback port (the literal "{port}"
  /// in args names it) and the program connects to it, as hosts with a
  /// socket mode of that kind do; the bytes go as they are, no telnet.
  /// kNoLine: no caller at all, as cron starts the unattended utilities:
  /// standard input /dev/null, output and errors into files; only the
  /// wait signal and the exit are watched.
  enum class Mode { kPty, kTelnetSocket, kConnect, kNoLine };
  struct Options {
    std::string program;
    std::vector<std::string> args{};  // after the program name
    std::string cwd{};
    Mode mode = Mode::kPty;
    /// kTelnetSocket: the literal "{socket}" in args or in the file named by
    /// socket_file is replaced by the handle number the program inherits.
    std::string socket_file{};
    std::string socket_file_template{};
    /// The terminal's size: the pty's window size, and what the terminal
    /// answers for it (cursor reports, the telnet window size).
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
    /// kNoLine: where standard output and standard error go (relative to
    /// cwd; appended to); empty: /dev/null.
    std::string output_file{};
    std::string error_file{};
    /// Seeds the program's own random draws (DOORKIT_RANDOM_SEED); none:
    /// seeded from the system, as in production.
    std::optional<uint64_t> random_seed{};
    /// The program's calendar this many days on (DOORKIT_DAYS_AHEAD).
    int days_ahead = 0;
    /// The terminal answers nothing: no device attributes, no cursor
    /// report, no telnet window size (it agrees to tell it and never does).
    /// For terminals that say nothing, and for tests that answer themselves
    /// (AnswerWhenSent).
    bool silent_terminal = false;
    /// The terminal's answer to ESC [ c; empty: it answers the cursor
    /// question only.
    std::string device_attributes{kAnsiAvatarAttributes};
  };

  static std::unique_ptr<Caller> Start(const Options& options);
  ~Caller();

  /// Sends keys, each once the program waits for a key with every earlier
  /// key read (the bytes of one key, such as an escape sequence or a UTF-8
  /// character, go together; over telnet byte 255 is doubled). False, and a
  /// failure, when the program ends or does not come to wait in time.
  bool Type(std::string_view keys, int timeout_ms = kWaitMs, Where where = Where::Here());
  /// Sends keys at once, whatever the program does (keys typed during a
  /// screen or a pause, on purpose).
  void TypeAhead(std::string_view keys);
  /// Once the program has sent `question` on the line (its raw bytes), sends
  /// `answer` at once, the way a terminal answers a query the moment it
  /// reads it, whatever the program does then.
  void AnswerWhenSent(std::string_view question, std::string_view answer);
  /// Types each caller's keys; the last key of all of them at the same
  /// moment (doors that are to do their work at once).
  static bool TypeInStep(const std::vector<std::pair<Caller*, std::string>>& keys, int timeout_ms = kWaitMs,
                         Where where = Where::Here());

  /// Until the program waits for a key (every key typed read, everything it
  /// sent arrived) and the screen shows `cp437_text` somewhere (or, with
  /// row > 0, at that row and column); also true when the program has ended
  /// with it on the screen. Fails at once when the program waits without it.
  bool WaitFor(std::string_view cp437_text, int row = 0, int column = 0, int timeout_ms = kWaitMs,
               Where where = Where::Here());
  /// As WaitFor, but the text may stand at any pause or wait for a key
  /// from now on (a message that a pause shows, even one that --no-pause
  /// skips). Fails once the program waits for a key and the text stood at
  /// none of them.
  bool WaitForPassing(std::string_view cp437_text, int row = 0, int column = 0, int timeout_ms = kWaitMs,
                      Where where = Where::Here());
  /// Until the program waits for a key with every key typed read and
  /// everything it sent on the screen, or has ended (see ended()).
  bool WaitReady(int timeout_ms = kWaitMs, Where where = Where::Here());
  /// WaitReady for several callers at once.
  static bool WaitReadyAll(const std::vector<Caller*>& callers, int timeout_ms = kWaitMs,
                           Where where = Where::Here());
  /// WaitFor, then Type: the way to answer a prompt.
  bool Answer(std::string_view cp437_text, std::string_view keys, Where where = Where::Here());
  /// Until the program waits on a shared file's lock that another holds.
  bool WaitForLockWait(int timeout_ms = kWaitMs, Where where = Where::Here());
  /// Reads until the program ends; returns its exit code (-1: killed by a
  /// signal; -1 and a failure at the deadline).
  int WaitExit(int timeout_ms = kWaitMs, Where where = Where::Here());
  /// Closes the caller's side of the line (hang-up).
  void HangUp();

  /// From now on, looks for `cp437_text` on the screen after every byte
  /// received (for texts that stand only a while).
  void Watch(std::string_view cp437_text);
  /// How often a row of the screen came to show a watched text since Watch.
  int TimesShown(std::string_view cp437_text) const;
  bool Showed(std::string_view cp437_text) const { return TimesShown(cp437_text) > 0; }
  /// The screen as it stood when a watched text first came; blank if never.
  Screen FirstShown(std::string_view cp437_text) const;

  /// The program waits for a key with every key typed read (as of the last
  /// record read).
  bool waiting() const;
  /// The program has ended (its last record, or its signal closed).
  bool ended() const { return ended_; }
  /// Whether the screen shows `cp437_text` now (no waiting).
  bool Shows(std::string_view cp437_text, int row = 0, int column = 0) const;

  Screen& screen() { return screen_; }
  const std::string& output() const { return output_; }
  /// Telnet negotiation bytes the program sent (IAC sequences), for checks.
  const std::string& telnet_commands() const { return telnet_; }
  pid_t pid() const { return pid_; }

  /// Where failed waits are told (message, file, line). The test binaries
  /// install one that calls ADD_FAILURE_AT; without one, standard error.
  /// Returns the hook it replaces.
  using FailureHook = std::function<void(const std::string& message, const char* file, int line)>;
  static FailureHook SetFailureHook(FailureHook hook);

 private:
  struct Record {
    char kind = 0;
    uint64_t received = 0, sent = 0;
  };
  enum class Outcome { kDone, kNever, kTimeout };

  Caller() = default;
  static std::unique_ptr<Caller> StartConnected(const Options& options);
  // The terminal the options describe.
  void Describe(const Options& options);
  // One read of whatever is there (waiting at most timeout_ms); false when
  // nothing more can come.
  bool Pump(int timeout_ms);
  // Takes the records whose bytes have arrived; `look` after each.
  void Reach(const std::function<bool(const Record&)>& look);
  bool ReachedAll() const;
  bool FullyEnded() const;
  Outcome Await(const std::function<bool()>& done, const std::function<bool(const Record&)>& look, bool never_when_waiting,
                int timeout_ms);
  void Fail(const std::string& what, Outcome outcome, int64_t elapsed_ms, const Where& where) const;
  std::string State() const;
  void Send(std::string_view bytes);
  void Feed(size_t count);
  void TakeTelnet(std::string_view bytes);
  // The terminal's side of what arrived: telnet negotiation and answers to
  // the questions among it, sent at once.
  void Respond(std::string_view bytes);
  // The question (ESC [ c: 'c', ESC [ 6 n: 'n') the byte completes; 0: none.
  char Question(unsigned char b);
  // Where the terminal's cursor stands once it has drawn the first `upto`
  // bytes received (row, column; within the terminal's size).
  std::pair<int, int> CursorAfter(uint64_t upto) const;
  void Show(std::string_view bytes);
  void Look(int row);

  Mode mode_ = Mode::kPty;
  std::string program_;
  pid_t pid_ = -1;
  int fd_ = -1;
  bool eof_ = false;
  int exit_code_ = -2;
  // The wait signal: its pipe, the records read and not yet reached (their
  // bytes still on the way), the last one reached.
  int signal_fd_ = -1;
  std::string signal_text_;
  std::deque<Record> records_;
  std::optional<Record> last_;
  bool ended_ = false;
  bool lock_wait_ = false;
  // The line's raw bytes: sent, received, and those received but not yet
  // fed to the screen (the screen stands at a record's count).
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  std::string unfed_;
  Screen screen_;
  std::string output_;
  std::string telnet_;
  // Telnet as the screen reads it (the commands kept) and as the terminal
  // answers it at once.
  struct TelnetReader {
    int state = 0;  // 0 data, 1 after IAC, 2 an option to come, 3 in a sub-negotiation, 4 IAC in it
    unsigned char verb = 0;
    /// Data bytes to `data`, every command (IAC ...) to `commands`.
    void Read(std::string_view bytes, std::string& data, std::string& commands);
  };
  TelnetReader telnet_reader_;
  TelnetReader answering_reader_;
  // The terminal: its size, whether and what it answers, the question it is
  // in the middle of reading.
  int columns_ = 80, rows_ = 25;
  bool silent_ = false;
  std::string device_attributes_;
  std::string question_;
  bool local_console_ = false;
  std::string console_pending_;  // an unfinished UTF-8 character or escape code
  struct Answering {
    std::string question, answer, tail;
  };
  std::vector<Answering> answering_;
  struct Watched {
    std::string text;
    std::array<bool, Screen::kRows> on_row{};
    int times = 0;
    Screen first;
  };
  std::vector<Watched> watched_;
};

/// A throw-away door installation in a temporary directory: the program
/// copied in, a configuration file for a node, a drop file, GRAPH/ copied
/// from a built installation when there is one. Removed on destruction.
class DoorInstallation {
 public:
  /// `built_door_dir` holds the built programs (and GRAPH/).
  DoorInstallation(const std::string& built_door_dir, const std::string& program);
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
  TempDir temp_;
  std::string dir_;
  std::string program_;
};

}  // namespace doorkit::testing
