/*
 * Starts a door program on a pty, an inherited socket, a connection it makes itself or no line at
 * all, and plays the caller at the other end. Pump reads the line, whose bytes wait in unfed_, and
 * the signal pipe, whose text becomes records carrying the program's own byte counts. Reach feeds
 * the screen only as far as each record's count, so a test sees the screen as it stood at that
 * record and not half drawn. Await repeats Reach, the test's condition and Pump until done,
 * impossible or out of time; typing and most waits rest on it. Terminal replies leave from Pump as
 * bytes arrive, ahead of the screen.
 */
#include "doorkit/testing/caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "doorkit/terminal/codes.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/testing/file_bytes.h"

extern char** environ;

namespace doorkit::testing {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Unsigned, so received bytes are cast before they are compared; where char is signed, a plain
// char holding 255 would be -1 and match none of these.
constexpr unsigned char kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kSb = 250, kSe = 240,
                        kNaws = 31;

// The steady clock doesn't jump when the system time is set, so time limits hold.
int64_t MsSince(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

// The search goes on behind the inserted text, so a `to` that contains `from` isn't replaced
// again. `from` must not be empty: it would match at every position.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// One hook for all callers. A static inside the function exists from its first use, even if that
// comes while other globals are still being set up.
Caller::FailureHook& Hook() {
  static Caller::FailureHook hook;
  return hook;
}

/// What the program is started with, made before the fork (nothing is
/// allocated between fork and exec): its arguments, its environment with
/// the wait signal's descriptor (and the seed) in it.
struct Exec {
  Exec(const Caller::Options& o, const std::vector<std::string>& args, int signal_write) : options(o), signal_fd(signal_write) {
    strings.push_back(o.program);
    for (const auto& a : args) strings.push_back(a);
    const size_t argc = strings.size();
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      // Values inherited from the test's own environment are left out, so the program sees only
      // what the options ask for and no variable appears twice.
      if (v.starts_with("DOORKIT_WAIT_FD=") || v.starts_with("DOORKIT_RANDOM_SEED=") || v.starts_with("DOORKIT_DAYS_AHEAD=")) continue;
      strings.emplace_back(v);
    }
    strings.push_back("DOORKIT_WAIT_FD=" + std::to_string(signal_fd));
    // A seed of 0 is still a seed, so it is the optional that is tested; for the days 0 means not
    // set.
    if (o.random_seed) strings.push_back("DOORKIT_RANDOM_SEED=" + std::to_string(*o.random_seed));
    if (o.days_ahead != 0) strings.push_back("DOORKIT_DAYS_AHEAD=" + std::to_string(o.days_ahead));
    // Pointers are taken only now that `strings` is complete: a later push_back could move the
    // strings and leave argv and envp pointing at freed memory. Both lists end in a null pointer,
    // as execve requires.
    for (size_t i = 0; i < argc; ++i) argv.push_back(strings[i].data());
    argv.push_back(nullptr);
    for (size_t i = argc; i < strings.size(); ++i) envp.push_back(strings[i].data());
    envp.push_back(nullptr);
  }

  /// In the child: the working directory, the limits, the signal kept open
  /// across exec, then the program.
  [[noreturn]] void Run() const {
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice. 126 means that the set-up failed, 127 that the program
    // couldn't be started.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write beyond the limit fails with EFBIG
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Only the write end loses its close-on-exec flag. The read end still closes at exec, so the
    // program doesn't hold a reader of its own pipe.
    fcntl(signal_fd, F_SETFD, 0);
    // No search along PATH takes place, and a relative program path is resolved from the working
    // directory just set.
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  // A reference, so the Options have to outlive this object.
  const Caller::Options& options;
  int signal_fd;
  std::vector<std::string> strings;
  std::vector<char*> argv, envp;
};

/// Starts the program off any terminal (its line is a socket, or it has
/// none): standard input /dev/null, output to /dev/null or the file named,
/// errors to the file named or where the test's go; its process id.
pid_t SpawnOffTerminal(const Exec& exec) {
  const Caller::Options& o = exec.options;
  // The child opens these files before Run changes the directory, so relative names get the
  // working directory put in front. This is done before the fork because it allocates.
  auto in_cwd = [&o](const std::string& name) {
    return name.empty() || name[0] == '/' || o.cwd.empty() ? name : o.cwd + "/" + name;
  };
  const std::string out = o.output_file.empty() ? "/dev/null" : in_cwd(o.output_file);
  const std::string err = in_cwd(o.error_file);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // Appending lets several programs, or one started again, share a file without overwriting each
    // other's output.
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int err_fd = err.empty() ? 2 : open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out_fd < 0 || err_fd < 0) _exit(126);
    dup2(in, 0);
    dup2(out_fd, 1);
    // With no error file named err_fd is 2 already, and the call changes nothing.
    dup2(err_fd, 2);
    exec.Run();
  }
  return pid;
}

/// A pipe for the wait signal: the read end, and the write end the program
/// inherits (both close-on-exec until the child keeps its end).
std::pair<int, int> SignalPipe() {
  int ends[2];
  // A program started later for another caller must not inherit these ends: it would keep the pipe
  // open, and the end of file that marks this program's end would not come.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {ends[0], ends[1]};
}

/// The keys of `keys`: the bytes a terminal sends for one key stay together
/// (an ANSI sequence, NUL and a scan code, a UTF-8 character, CR LF).
std::vector<std::string_view> SplitKeys(std::string_view keys) {
  // The views point into the caller's bytes and are valid only as long as those are.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < keys.size()) {
    const auto b = static_cast<unsigned char>(keys[i]);
    size_t n = 1;
    // An ESC followed by anything else, or standing last, is a key by itself.
    if (b == 0x1B && i + 1 < keys.size() && (keys[i + 1] == '[' || keys[i + 1] == 'O')) {
      n = 2;
      while (i + n < keys.size() && (static_cast<unsigned char>(keys[i + n]) < 0x40 ||
                                     static_cast<unsigned char>(keys[i + n]) > 0x7E))
        ++n;
      // Includes the final byte: for ESC [ A the scan stops at the A with n at 2, and this makes
      // it 3. A sequence cut off at the end has no final byte, so the length is held to what is
      // there.
      n = std::min(n + 1, keys.size() - i);
    } else if ((b == 0 || b == '\r') && i + 1 < keys.size() && (b == 0 || keys[i + 1] == '\n' || keys[i + 1] == 0)) {
      // NUL takes whatever byte follows as its scan code; CR takes only LF or NUL, so CR followed
      // by a letter makes two keys.
      n = 2;
    } else if (b >= 0xC2 && b <= 0xF4) {
      while (i + n < keys.size() && (static_cast<unsigned char>(keys[i + n]) & 0xC0) == 0x80) ++n;
    }
    out.push_back(keys.substr(i, n));
    i += n;
  }
  return out;
}

std::string Quoted(std::string_view cp437) { return "\"" + Cp437ToUtf8(cp437) + "\""; }

// Row 0 means anywhere on the screen, so no position is named.
std::string Position(int row, int column) {
  return row > 0 ? " at row " + std::to_string(row) + ", column " + std::to_string(column) : "";
}

/// A socket listening on a free loopback port; `addr` gets its address.
int LoopbackListener(sockaddr_in& addr) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, which lets the system choose a free one; getsockname then puts the chosen
  // port into `addr`.
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback listener failed");
  return listener;
}

// SGR parameters of an xterm as a BBS terminal's: bright foregrounds 90-97
// become bold and 30-37, and 30-37 drop the bold of a bright one before.
std::string BbsColours(std::string_view params) {
  std::string out;
  size_t start = 0;
  for (;;) {
    // Without a further semicolon find gives npos, which min turns into the end of the text. The
    // loop runs once even for empty parameters and gives "0", so ESC [ m stays a reset.
    const size_t end = std::min(params.find(';', start), params.size());
    const std::string_view p = params.substr(start, end - start);
    const int n = p.empty() ? 0 : std::atoi(std::string(p).c_str());
    if (!out.empty()) out.push_back(';');
    // 94;41 becomes 1;34;41, and a later 32 becomes 22;32, so the bold doesn't carry over into the
    // dark colour.
    if (n >= 90 && n <= 97) out += "1;" + std::to_string(n - 60);
    else if (n >= 30 && n <= 37) out += "22;" + std::to_string(n);
    else out += std::to_string(n);
    if (end == params.size()) break;
    start = end + 1;
  }
  return out;
}

// What a local console program sent to its UTF-8 xterm, as the bytes a
// CP437 BBS terminal would have got. `pending` keeps an unfinished UTF-8
// character or escape code for the next read.
std::string ConsoleAsBbsBytes(std::string& pending, std::string_view bytes) {
  pending.append(bytes);
  std::string out;
  size_t i = 0;
  // Every break in this loop leaves an unfinished piece in `pending`; only what was converted is
  // erased afterwards.
  while (i < pending.size()) {
    const auto b = static_cast<unsigned char>(pending[i]);
    if (b == 0x1B) {
      if (i + 1 >= pending.size()) break;
      // ESC with any other byte passes as a pair, unchanged.
      if (pending[i + 1] != '[') {
        out.append(pending, i, 2);
        i += 2;
        continue;
      }
      size_t end = i + 2;
      while (end < pending.size() && (static_cast<unsigned char>(pending[end]) < 0x40 ||
                                      static_cast<unsigned char>(pending[end]) > 0x7E))
        ++end;
      if (end >= pending.size()) break;
      // Only colour codes differ between the two terminals here; cursor and erase codes pass as
      // they are.
      if (pending[end] == 'm')
        out += "\x1b[" + BbsColours(std::string_view(pending).substr(i + 2, end - i - 2)) + "m";
      else
        out.append(pending, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    // The lead byte gives the length, so 0xE2 starts three bytes. A stray continuation byte counts
    // as one, which keeps the loop moving.
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + length > pending.size()) break;
    out += b < 0x80 ? std::string(1, static_cast<char>(b)) : Utf8ToCp437(std::string_view(pending).substr(i, length));
    i += length;
  }
  pending.erase(0, i);
  return out;
}

}  // namespace

// Returns the hook that was set before, so a test can put it back.
Caller::FailureHook Caller::SetFailureHook(FailureHook hook) { return std::exchange(Hook(), std::move(hook)); }

std::unique_ptr<Caller> Caller::Start(const Options& o) {
  // In this mode the line exists only once the program has connected, so the order of steps is a
  // different one.
  if (o.mode == Mode::kConnect) return StartConnected(o);
  std::unique_ptr<Caller> c(new Caller());
  c->mode_ = o.mode;
  c->program_ = o.program;
  c->local_console_ = o.local_console;
  c->Describe(o);
  const auto [signal_read, signal_write] = SignalPipe();
  c->signal_fd_ = signal_read;

  if (o.mode == Mode::kPty) {
    const Exec exec(o, o.args, signal_write);
    int master = -1;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(o.rows);
    ws.ws_col = static_cast<unsigned short>(o.columns);
    // The child gets the pty's other side as its standard input, output and errors and as its
    // controlling terminal, with the window size already set.
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) exec.Run();
    // The parent has to drop its copy of the write end: while that is open, the pipe can't report
    // end of file when the program ends. The other modes close it for the same reason.
    close(signal_write);
    fcntl(master, F_SETFD, FD_CLOEXEC);  // no later program holds this line open
    c->pid_ = pid;
    c->fd_ = master;
    return c;
  }

  if (o.mode == Mode::kNoLine) {
    const Exec exec(o, o.args, signal_write);
    c->pid_ = SpawnOffTerminal(exec);
    close(signal_write);
    // With no line there is nothing to read to its end, so FullyEnded depends on the signal alone.
    c->eof_ = true;
    return c;
  }

  // A TCP connection on loopback: the program inherits the accepted end.
  sockaddr_in addr{};
  int listener = LoopbackListener(addr);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Connecting before accept works in a single thread because the system completes the connection
  // in the listener's queue.
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("loopback connect failed");
  int accepted = accept(listener, nullptr, nullptr);  // inherited: no CLOEXEC
  close(listener);
  if (accepted < 0) throw std::runtime_error("loopback accept failed");
  // The fork copies the descriptor under the same number, so the number taken here is also valid
  // in the program.
  const std::string handle = std::to_string(accepted);
  std::vector<std::string> args;
  for (const auto& a : o.args) args.push_back(Replace(a, "{socket}", handle));
  // Written and closed before the program starts, so the program finds the file complete.
  if (!o.socket_file.empty()) {
    std::ofstream f(o.socket_file, std::ios::binary);
    f << Replace(o.socket_file_template, "{socket}", handle);
  }
  const Exec exec(o, args, signal_write);
  const pid_t pid = SpawnOffTerminal(exec);
  // A copy left open here would hide the program's end from the line: the client side would get no
  // end of file.
  close(accepted);
  close(signal_write);
  c->pid_ = pid;
  c->fd_ = client;
  return c;
}

std::unique_ptr<Caller> Caller::StartConnected(const Options& o) {
  std::unique_ptr<Caller> c(new Caller());
  c->mode_ = o.mode;
  c->program_ = o.program;
  c->Describe(o);
  const auto [signal_read, signal_write] = SignalPipe();
  c->signal_fd_ = signal_read;
  sockaddr_in addr{};
  int listener = LoopbackListener(addr);
  // The listener is already up when the program starts, so even an immediate connection is queued.
  const std::string port = std::to_string(ntohs(addr.sin_port));
  std::vector<std::string> args;
  for (const auto& a : o.args) args.push_back(Replace(a, "{port}", port));
  const Exec exec(o, args, signal_write);
  const pid_t pid = SpawnOffTerminal(exec);
  close(signal_write);
  c->pid_ = pid;
  // The program connects, or ends (its signal closes) without.
  const auto start = SteadyClock::now();
  while (c->fd_ < 0 && MsSince(start) < kWaitMs) {
    // The signal is watched together with the listener; otherwise a program that ends without
    // connecting would cost the whole time limit.
    pollfd p[2] = {{listener, POLLIN, 0}, {c->signal_fd_, POLLIN, 0}};
    if (poll(p, c->signal_fd_ >= 0 ? 2 : 1, static_cast<int>(kWaitMs - MsSince(start))) <= 0) continue;
    // When both are ready the connection goes first, so a program that connects and ends at once
    // is still read. Pump sees only the signal here, as fd_ is still -1.
    if (p[0].revents != 0) c->fd_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    else if (p[1].revents != 0 && !c->Pump(0)) break;
    if (c->signal_fd_ < 0) break;
  }
  close(listener);
  if (c->fd_ < 0) c->eof_ = true;  // the program never connected
  return c;
}

Caller::~Caller() {
  // -2 means not reaped yet. Once reaped, the process id may belong to another process, so it is
  // neither killed nor waited for again.
  if (pid_ > 0 && exit_code_ == -2) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
  if (signal_fd_ >= 0) close(signal_fd_);
}

// ---- the line -------------------------------------------------------------------

void Caller::Send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size() && fd_ >= 0) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is tried again and a partial one continues where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
  // waiting() compares this total with the program's count of received bytes, so it has to cover
  // everything on the line: keys, doubled IAC bytes and the terminal's own replies.
  sent_ += done;
}

void Caller::Describe(const Options& o) {
  columns_ = o.columns;
  rows_ = o.rows;
  // A local console is the sysop's own terminal: the kit asks it nothing.
  silent_ = o.silent_terminal || o.local_console;
  device_attributes_ = o.device_attributes;
}

void Caller::TypeAhead(std::string_view keys) {
  std::string bytes;
  for (char ch : keys) {
    bytes.push_back(ch);
    // On a telnet line a single 255 would begin a command, so it is sent twice.
    if (mode_ == Mode::kTelnetSocket && static_cast<unsigned char>(ch) == kIac) bytes.push_back(ch);
  }
  Send(bytes);
}

// Only bytes read after this call are searched. An empty question is answered at once, and each
// entry answers once.
void Caller::AnswerWhenSent(std::string_view question, std::string_view answer) {
  if (question.empty()) TypeAhead(answer);
  else answering_.push_back({std::string(question), std::string(answer), {}});
}

// False only when there is nothing left to read from; a timeout or a failed poll gives true. Each
// call reads each descriptor at most once.
bool Caller::Pump(int timeout_ms) {
  pollfd fds[2];
  nfds_t n = 0;
  const bool line = !eof_ && fd_ >= 0;
  if (line) fds[n++] = {fd_, POLLIN, 0};
  if (signal_fd_ >= 0) fds[n++] = {signal_fd_, POLLIN, 0};
  if (n == 0) return false;
  const int r = poll(fds, n, timeout_ms);
  if (r <= 0) return true;
  char buf[4096];
  // Any event counts, not just POLLIN: a hang-up has to reach the read below, which then reports
  // the end.
  if (line && fds[0].revents != 0) {
    const ssize_t got = read(fd_, buf, sizeof buf);
    if (got > 0) {
      // The bytes are kept back from the screen until a record accounts for them. received_ is
      // raised before Respond, which works out the position of each byte from it.
      unfed_.append(buf, static_cast<size_t>(got));
      received_ += static_cast<uint64_t>(got);
      Respond(std::string_view(buf, static_cast<size_t>(got)));
      for (auto a = answering_.begin(); a != answering_.end();) {
        a->tail.append(buf, static_cast<size_t>(got));
        if (a->tail.find(a->question) != std::string::npos) {
          TypeAhead(a->answer);
          // TypeAhead only writes and leaves the list alone, so the iterator is still good here.
          a = answering_.erase(a);
          continue;
        }
        // Keeps one byte less than the question, enough to find one split between two reads. For a
        // question of five bytes four stay.
        a->tail.erase(0, a->tail.size() - std::min(a->tail.size(), a->question.size() - 1));
        ++a;
      }
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      eof_ = true;  // EIO once a pty's program side is closed
    }
  }
  // The pipe is added last, so it is the last entry whether or not the line is polled too.
  const pollfd& sig = fds[n - 1];
  if (signal_fd_ >= 0 && sig.fd == signal_fd_ && sig.revents != 0) {
    const ssize_t got = read(signal_fd_, buf, sizeof buf);
    if (got > 0) {
      signal_text_.append(buf, static_cast<size_t>(got));
      // Only whole lines are parsed; the rest waits for the next read. A line such as K 12 340
      // says that the program had received 12 bytes and sent 340. A line that doesn't parse is
      // skipped, and the loop header still removes it.
      for (size_t end; (end = signal_text_.find('\n')) != std::string::npos; signal_text_.erase(0, end + 1)) {
        Record record;
        unsigned long long received = 0, sent = 0;
        char kind = 0;
        if (std::sscanf(signal_text_.substr(0, end).c_str(), "%c %llu %llu", &kind, &received, &sent) != 3) continue;
        record.kind = kind;
        record.received = received;
        record.sent = sent;
        records_.push_back(record);
      }
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of file means that no process holds the write end any more; Reach takes the -1 as the
      // end of the program.
      close(signal_fd_);
      signal_fd_ = -1;
    }
  }
  return true;
}

// The count is in raw line bytes, telnet commands included, because the records count that way;
// the commands are taken out only after the cut.
void Caller::Feed(size_t count) {
  count = std::min(count, unfed_.size());
  if (count == 0) return;
  const std::string bytes = unfed_.substr(0, count);
  unfed_.erase(0, count);
  if (mode_ == Mode::kTelnetSocket) {
    TakeTelnet(bytes);
  } else {
    output_ += bytes;
    Show(bytes);
  }
}

void Caller::Reach(const std::function<bool(const Record&)>& look) {
  while (!records_.empty()) {
    const Record record = records_.front();
    // The screen at a record: every byte the program had sent by then.
    const uint64_t fed = received_ - unfed_.size();
    // With 500 bytes received and 200 unfed, 300 are on the screen: a record at 420 feeds 120
    // more, while one at 520 has to wait. After the line has closed nothing more can come, and the
    // next step feeds what there is.
    if (record.sent > received_ && !eof_) return;  // still on the way
    if (record.sent > fed) Feed(static_cast<size_t>(std::min(record.sent, received_) - fed));
    // Taken off the queue and made the last record before `look` runs, because waiting() reads
    // both.
    records_.pop_front();
    last_ = record;
    if (record.kind == 'E') ended_ = true;
    if (record.kind == 'L') lock_wait_ = true;
    if (look) look(record);
  }
  if (signal_fd_ < 0) ended_ = true;  // no record can come any more
  // Bytes after the last record have no record to wait for, so they are shown once both the line
  // and the program have ended.
  if (eof_ && ended_) Feed(unfed_.size());
}

// The last record has to be a K, with no newer one queued, and the program must have received
// everything sent. If the caller has sent 3 bytes and the K says 2, the record is older than the
// last key and the program isn't waiting for another.
bool Caller::waiting() const {
  return !ended_ && records_.empty() && last_ && last_->kind == 'K' && last_->received == sent_;
}

// The signal can end while output is still on the line, so both have to be over before the screen
// is final.
bool Caller::FullyEnded() const { return ended_ && eof_; }

std::string Caller::State() const {
  std::string s = program_ + " (pid " + std::to_string(pid_) + "): ";
  if (last_) {
    s += std::string("last record ") + last_->kind + " " + std::to_string(last_->received) + " " +
         std::to_string(last_->sent);
  } else {
    s += "no record yet";
  }
  s += "; caller sent " + std::to_string(sent_) + " bytes, received " + std::to_string(received_);
  if (!records_.empty()) s += ", " + std::to_string(records_.size()) + " records waiting for their bytes";
  if (ended_) s += "; ended";
  if (eof_) s += "; line closed";
  return s;
}

// Only reports, through the hook or on stderr; it neither throws nor stops, and the wait that
// called it returns its own failure value.
void Caller::Fail(const std::string& what, Outcome outcome, int64_t elapsed_ms, const Where& where) const {
  std::string reason;
  if (outcome == Outcome::kTimeout) reason = "ran out after " + std::to_string(elapsed_ms) + " ms";
  else if (ended_) reason = "the program ended (after " + std::to_string(elapsed_ms) + " ms)";
  else reason = "the program waits for a key without it (after " + std::to_string(elapsed_ms) + " ms)";
  std::string message = "Caller: " + what + ": " + reason + "\n  " + State() + "\n  the caller's screen:\n";
  for (int r = 1; r <= Screen::kRows; ++r) {
    std::string row = screen_.RowText(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    char number[8];
    // Six characters and the closing zero for rows up to 25, which fits the buffer.
    std::snprintf(number, sizeof number, "%4d |", r);
    message += number + Cp437ToUtf8(row) + "\n";
  }
  if (Hook()) Hook()(message, where.file, where.line);
  else std::fprintf(stderr, "%s:%d: %s", where.file, where.line, message.c_str());
}

Caller::Outcome Caller::Await(const std::function<bool()>& done, const std::function<bool(const Record&)>& look,
                              bool never_when_waiting, int timeout_ms) {
  const auto start = SteadyClock::now();
  for (;;) {
    // Records read earlier are worked off before any waiting.
    Reach(look);
    // Tested before the hopeless cases, so text shown by a program that has just ended still
    // counts.
    if (done()) return Outcome::kDone;
    // A program waiting for a key draws nothing more by itself, so a wait that needs new output
    // can give up at once without using up the time.
    if (FullyEnded() || (never_when_waiting && waiting())) return Outcome::kNever;
    const int64_t left = timeout_ms - MsSince(start);
    if (left <= 0) return Outcome::kTimeout;
    Pump(static_cast<int>(left));
  }
}

// ---- keys -------------------------------------------------------------------------

bool Caller::Type(std::string_view keys, int timeout_ms, Where where) {
  // The limit covers the whole text, not each key. At least 1 ms is left for every key, so a
  // program that is already waiting still gets it after the time has run out.
  const auto start = SteadyClock::now();
  for (std::string_view key : SplitKeys(keys)) {
    const int64_t left = std::max<int64_t>(timeout_ms - MsSince(start), 1);
    const Outcome outcome = Await([this] { return waiting(); }, {}, false, static_cast<int>(left));
    if (outcome != Outcome::kDone) {
      Fail("Type " + Quoted(keys) + " (at the key " + Quoted(key) + ")", outcome, MsSince(start), where);
      return false;
    }
    // Sending raises sent_, so waiting() turns false and the next key goes only after a new K
    // record that includes this one.
    TypeAhead(key);
  }
  return true;
}

bool Caller::TypeInStep(const std::vector<std::pair<Caller*, std::string>>& keys, int timeout_ms, Where where) {
  bool ok = true;
  // Views into `keys`; an empty one marks a caller that takes no part in the last step.
  std::vector<std::string_view> last(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::vector<std::string_view> split = SplitKeys(keys[k].second);
    if (split.empty()) continue;
    last[k] = split.back();
    // Everything but the last key is typed in full first, one caller after the other.
    const std::string_view before(keys[k].second.data(), keys[k].second.size() - last[k].size());
    // Type stands on the left so that it runs even when an earlier caller has failed.
    ok = keys[k].first->Type(before, timeout_ms, where) && ok;
  }
  std::vector<Caller*> typing;
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!last[k].empty()) typing.push_back(keys[k].first);
  // Each waits for its last key; then all of them go.
  for (Caller* c : typing) {
    // Each caller gets the full time limit here.
    const auto start = SteadyClock::now();
    const Outcome outcome = c->Await([c] { return c->waiting(); }, {}, false, timeout_ms);
    if (outcome != Outcome::kDone) {
      c->Fail("TypeInStep", outcome, MsSince(start), where);
      ok = false;
    }
  }
  // Nothing is read between these sends, so the programs get their keys as close together as
  // possible. A caller that isn't waiting has been reported above and gets none.
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!last[k].empty() && keys[k].first->waiting()) keys[k].first->TypeAhead(last[k]);
  return ok;
}

// ---- waits ------------------------------------------------------------------------

bool Caller::Shows(std::string_view text, int row, int column) const {
  // With a row given the text has to begin exactly at that column. Otherwise each row is searched
  // by itself, so text that wraps onto the next row isn't found.
  if (row > 0) return screen_.Text(row, column, static_cast<int>(text.size())) == text;
  for (int r = 1; r <= Screen::kRows; ++r)
    if (screen_.RowText(r).find(text) != std::string::npos) return true;
  return false;
}

bool Caller::WaitFor(std::string_view text, int row, int column, int timeout_ms, Where where) {
  const auto start = SteadyClock::now();
  // The text counts only once the program waits for a key or has ended; text drawn and removed
  // before that is a matter for WaitForPassing.
  const Outcome outcome = Await(
      [&] { return (waiting() || FullyEnded()) && Shows(text, row, column); }, {}, true, timeout_ms);
  if (outcome == Outcome::kDone) return true;
  Fail("WaitFor " + Quoted(text) + Position(row, column), outcome, MsSince(start), where);
  return false;
}

bool Caller::WaitForPassing(std::string_view text, int row, int column, int timeout_ms, Where where) {
  const auto start = SteadyClock::now();
  // Text already on the screen counts at once, with no new output needed.
  bool seen = Shows(text, row, column);
  // Output after the last record is fed only at the full end, when no record brings another look,
  // so the screen is searched once more then.
  const Outcome outcome = Await([&] { return seen || (FullyEnded() && Shows(text, row, column)); },
                                [&](const Record& r) {
                                  if (r.kind != 'L') seen = seen || Shows(text, row, column);
                                  return seen;
                                },
                                true, timeout_ms);
  if (outcome == Outcome::kDone) return true;
  Fail("WaitForPassing " + Quoted(text) + Position(row, column), outcome, MsSince(start), where);
  return false;
}

bool Caller::WaitReady(int timeout_ms, Where where) { return WaitReadyAll({this}, timeout_ms, where); }

bool Caller::WaitReadyAll(const std::vector<Caller*>& callers, int timeout_ms, Where where) {
  const auto start = SteadyClock::now();
  auto ready = [](Caller* c) {
    c->Reach({});
    return c->waiting() || c->FullyEnded();
  };
  for (;;) {
    // Built anew each round, because Pump may have closed a descriptor and callers that became
    // ready drop out. One poll over all of them lets every program go on while a slow one is
    // waited for.
    std::vector<pollfd> fds;
    std::vector<Caller*> owner;
    for (Caller* c : callers) {
      if (ready(c)) continue;
      if (!c->eof_ && c->fd_ >= 0) {
        fds.push_back({c->fd_, POLLIN, 0});
        owner.push_back(c);
      }
      if (c->signal_fd_ >= 0) {
        fds.push_back({c->signal_fd_, POLLIN, 0});
        owner.push_back(c);
      }
    }
    if (fds.empty()) break;  // every one is ready (or can get no further)
    const int64_t left = timeout_ms - MsSince(start);
    if (left <= 0) break;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    // A caller can stand in the list twice. Its first Pump may read both descriptors, and with a
    // timeout of 0 the second then returns without blocking.
    for (std::size_t k = 0; k < fds.size(); ++k)
      if (fds[k].revents != 0) owner[k]->Pump(0);
  }
  bool all = true;
  for (Caller* c : callers) {
    // Asked again, as the last read may have brought the missing record. Every caller that isn't
    // ready is reported, not just the first.
    if (ready(c)) continue;
    all = false;
    c->Fail(callers.size() > 1 ? "WaitReadyAll (" + std::to_string(callers.size()) + " callers)" : "WaitReady",
            MsSince(start) >= timeout_ms ? Outcome::kTimeout : Outcome::kNever, MsSince(start), where);
  }
  return all;
}

bool Caller::Answer(std::string_view text, std::string_view keys, Where where) {
  // Nothing is typed when the text didn't appear.
  return WaitFor(text, 0, 0, kWaitMs, where) && Type(keys, kWaitMs, where);
}

bool Caller::WaitForLockWait(int timeout_ms, Where where) {
  const auto start = SteadyClock::now();
  // Reach raises the flag at an L record, even during an earlier wait, so such a record satisfies
  // this one at once.
  const Outcome outcome = Await([this] { return lock_wait_; }, {}, true, timeout_ms);
  // Cleared either way, so the next call needs a new L record.
  lock_wait_ = false;
  if (outcome == Outcome::kDone) return true;
  Fail("WaitForLockWait", outcome, MsSince(start), where);
  return false;
}

int Caller::WaitExit(int timeout_ms, Where where) {
  // A process can be reaped only once, so later calls return the code kept from the first.
  if (exit_code_ != -2) return exit_code_;
  const auto start = SteadyClock::now();
  // Every holder of the line and of the signal has let go: the program is
  // gone (or about to be reaped).
  for (Reach({}); !eof_ || signal_fd_ >= 0; Reach({})) {
    const int64_t left = timeout_ms - MsSince(start);
    if (left <= 0) {
      Fail("WaitExit", Outcome::kTimeout, MsSince(start), where);
      return -1;
    }
    // Reading goes on during the wait, because a program blocked on a full line could not end.
    // After a timeout the code stays -2, so a later call can try again and the destructor still
    // kills the program.
    Pump(static_cast<int>(left));
  }
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  // Ended by a signal gives -1, the same value as a timeout, but here it is kept.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

void Caller::HangUp() {
  if (fd_ >= 0) {
    // shutdown ends the connection even if another process holds a copy of the descriptor; a pty
    // isn't a socket and has no such call.
    if (mode_ != Mode::kPty) shutdown(fd_, SHUT_RDWR);
    close(fd_);
    // Send then does nothing and the destructor doesn't close the number again.
    fd_ = -1;
  }
  eof_ = true;
  if (pid_ > 0 && mode_ == Mode::kPty) kill(pid_, SIGHUP);
}

// ---- the screen ---------------------------------------------------------------------

void Caller::TelnetReader::Read(std::string_view bytes, std::string& data, std::string& commands) {
  // The state is kept between calls, so a command split over two reads is still taken whole.
  // Negotiations go to `commands` as three bytes and other commands as two, while sub-negotiations
  // are dropped.
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state) {
      case 0:
        if (b == kIac) state = 1;
        else data.push_back(ch);
        break;
      case 1:  // after IAC
        if (b == kIac) {
          // A doubled IAC is one data byte of 255.
          data.push_back(ch);
          state = 0;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb = b;
          state = 2;
        } else if (b == kSb) {
          state = 3;
        } else {
          commands += {static_cast<char>(kIac), ch};
          state = 0;
        }
        break;
      case 2:  // the option of a negotiation
        commands += {static_cast<char>(kIac), static_cast<char>(verb), ch};
        state = 0;
        break;
      case 3:  // sub-negotiation up to IAC SE
        if (b == kIac) state = 4;
        break;
      case 4:
        // Anything but SE after an IAC, such as a doubled IAC, still belongs to the
        // sub-negotiation.
        state = b == kSe ? 0 : 3;
        break;
    }
  }
}

void Caller::TakeTelnet(std::string_view bytes) {
  std::string text;
  // This reader keeps pace with the screen; Respond has one of its own that runs ahead as bytes
  // arrive.
  telnet_reader_.Read(bytes, text, telnet_);
  output_ += text;
  Show(text);
}

// ---- the terminal's answers -----------------------------------------------------------

void Caller::Respond(std::string_view bytes) {
  std::string reply;
  // Doubles IAC in replies that are data. The telnet commands below are added to the reply
  // directly, as their IAC has to stay single.
  auto data = [&](std::string_view text) {
    for (char ch : text) {
      reply.push_back(ch);
      if (mode_ == Mode::kTelnetSocket && static_cast<unsigned char>(ch) == kIac) reply.push_back(ch);
    }
  };
  if (mode_ == Mode::kTelnetSocket) {
    // Agree to what the door offers; asked for the window size, tell it.
    std::string text, commands;
    answering_reader_.Read(bytes, text, commands);
    for (size_t i = 0; i + 1 < commands.size(); i += 2) {
      const auto verb = static_cast<unsigned char>(commands[i + 1]);
      // A two-byte command has no verb in this range, so the loop's step of two is right for it.
      // For a negotiation the index moves one further, over the option.
      if (verb < kWill || verb > kDont || i + 2 >= commands.size()) continue;
      const char option = commands[i + 2];
      ++i;
      // WONT and DONT are taken without an answer; an offer to do something gets DO, and a request
      // gets WILL.
      if (verb != kWill && verb != kDo) continue;
      reply += {static_cast<char>(kIac), static_cast<char>(verb == kWill ? kDo : kWill), option};
      if (verb == kDo && static_cast<unsigned char>(option) == kNaws && !silent_) {
        reply += {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kNaws)};
        for (int v : {columns_, rows_}) {
          // Each size goes as two bytes, high byte first: 80 is 0 and 80, 300 is 1 and 44. A byte
          // of 255 is doubled inside the sub-negotiation too.
          for (int b : {(v >> 8) & 0xFF, v & 0xFF}) {
            reply.push_back(static_cast<char>(b));
            if (b == kIac) reply.push_back(static_cast<char>(b));
          }
        }
        reply += {static_cast<char>(kIac), static_cast<char>(kSe)};
      }
    }
  }
  if (!silent_) {
    // The position of this batch's first byte in the whole stream; received_ already includes the
    // batch.
    const uint64_t first = received_ - bytes.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char question = Question(static_cast<unsigned char>(bytes[i]));
      if (question == 'c') {
        data(device_attributes_);
      } else if (question == 'n') {
        // The answer has to hold for the moment of the question, so bytes after it in the same
        // read are left out.
        const auto [row, column] = CursorAfter(first + i + 1);
        data("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R");
      }
    }
  }
  if (!reply.empty()) Send(reply);
}

char Caller::Question(unsigned char b) {
  // question_ holds the code so far: empty outside a code, then ESC, then ESC [ and the
  // parameters. It lives across reads, so a split question is still answered.
  if (question_.empty()) {
    if (b == 0x1B) question_ = "\x1b";
    return 0;
  }
  if (question_.size() == 1) {
    question_.clear();
    if (b == '[') question_ = "\x1b[";
    else if (b == 0x1B) question_ = "\x1b";
    return 0;
  }
  // Parameters and intermediates, then the final byte.
  if (b >= 0x20 && b <= 0x3F && question_.size() < 16) {
    // The length is limited, so endless parameters can't make the text grow; the code is then
    // given up.
    question_.push_back(static_cast<char>(b));
    return 0;
  }
  const std::string params = question_.substr(2);
  question_.clear();
  if (b == 'c' && (params.empty() || params == "0")) return 'c';
  if (b == 'n' && params == "6") return 'n';
  // An ESC that breaks off one code begins the next.
  if (b == 0x1B) question_ = "\x1b";
  return 0;
}

std::pair<int, int> Caller::CursorAfter(uint64_t upto) const {
  // The screen stands at an earlier record; the bytes since are still unfed.
  Screen terminal = screen_;
  const uint64_t fed = received_ - unfed_.size();
  if (upto > fed) {
    std::string bytes = unfed_.substr(0, static_cast<size_t>(upto - fed));
    if (mode_ == Mode::kTelnetSocket) {
      // A copy that starts in the state where the screen's reader stopped, perhaps inside a
      // command. Like the copied screen it is thrown away, so looking ahead doesn't disturb the
      // records' order.
      TelnetReader reader = telnet_reader_;
      std::string text, commands;
      reader.Read(bytes, text, commands);
      bytes = std::move(text);
    }
    terminal.Feed(bytes);
  }
  // The model has 80 by 25 cells, so the position is cut to the size this terminal claims: with 24
  // rows, a cursor sent to row 99 is reported on row 24.
  return {std::min(terminal.row(), rows_), std::min(terminal.column(), columns_)};
}

void Caller::Show(std::string_view bytes) {
  // Kept in a variable of its own because `bytes` becomes a view of it for the rest of the method.
  const std::string translated = local_console_ ? ConsoleAsBbsBytes(console_pending_, bytes) : std::string();
  if (local_console_) bytes = translated;
  // With nothing to watch or translate, the whole batch can be fed at once.
  if (!local_console_ && watched_.empty()) {
    screen_.Feed(bytes);
    return;
  }
  // A byte at a time, looking whenever no code is half received.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const int row_before = screen_.row();
    // Noted before the byte is fed: the final J ends the code, and afterwards it would look like a
    // plain letter.
    const bool in_code = screen_.InSequence();
    if (local_console_ && b >= 32 && !screen_.InSequence() && screen_.column() == Screen::kColumns &&
        screen_.row() == Screen::kRows) {
      // An xterm holds the wrap after the last cell; a BBS terminal would
      // scroll. Written at column 79, then moved on by an inserted blank.
      const Cell before = screen_.At(Screen::kColumns - 1, Screen::kRows);
      const unsigned char attr = screen_.attribute();
      screen_.Feed("\x1b[25;79H");
      screen_.Feed(bytes.substr(i, 1));
      // The new character went to column 79; the inserted blank pushes it to column 80 without a
      // scroll. The old character of column 79 is then written back in its own colour, which
      // leaves the cursor on column 80, and the colour is restored.
      screen_.Feed("\x1b[25;79H\x1b[@");
      screen_.Feed(AnsiAttributeCode(attr, before.attr) + static_cast<char>(before.ch) +
                   AnsiAttributeCode(before.attr, attr));
    } else {
      screen_.Feed(bytes.substr(i, 1));
    }
    if (!watched_.empty() && !screen_.InSequence()) {
      // Glyphs and erases change the cursor's row; a clear changes them all.
      if (b == 0x0C || (in_code && b == 'J')) {
        for (int r = 1; r <= Screen::kRows; ++r) Look(r);
      } else {
        // A character in column 80 changes the row it was written on and moves the cursor to the
        // next, so both rows are looked at.
        Look(row_before);
        if (screen_.row() != row_before) Look(screen_.row());
      }
    }
  }
}

void Caller::Look(int row) {
  const std::string text = screen_.RowText(row);
  for (Watched& w : watched_) {
    const bool on = text.find(w.text) != std::string::npos;
    bool& was = w.on_row[static_cast<size_t>(row - 1)];
    // Counts only the change from absent to present, row by row: text that stays is counted once,
    // and text cleared and drawn again counts twice. The screen is copied only at the first
    // appearance, when the count was 0.
    if (on && !was && w.times++ == 0) w.first = screen_;
    was = on;
  }
}

void Caller::Watch(std::string_view cp437_text) {
  watched_.push_back({std::string(cp437_text), {}, 0, Screen()});
  // Text already on the screen counts as its first appearance.
  for (int r = 1; r <= Screen::kRows; ++r) Look(r);
}

int Caller::TimesShown(std::string_view cp437_text) const {
  for (const Watched& w : watched_)
    if (w.text == cp437_text) return w.times;
  // Text that was never watched gives 0, just like watched text that never appeared.
  return 0;
}

Screen Caller::FirstShown(std::string_view cp437_text) const {
  for (const Watched& w : watched_)
    if (w.text == cp437_text) return w.first;
  // A blank screen stands for text that wasn't watched.
  return Screen();
}

DoorInstallation::DoorInstallation(const std::string& built_door_dir, const std::string& program)
    : temp_("vemo-door"), dir_(temp_.dir().string()), program_(program) {
  // The program runs from a copy in a temporary directory, so the files it writes don't land in
  // the build directory. A failed copy throws.
  fs::copy_file(fs::path(built_door_dir) / program, fs::path(dir_) / program);
  fs::permissions(fs::path(dir_) / program, fs::perms::owner_all);
  if (fs::exists(fs::path(built_door_dir) / "GRAPH"))
    fs::copy(fs::path(built_door_dir) / "GRAPH", fs::path(dir_) / "GRAPH", fs::copy_options::recursive);
}

void DoorInstallation::WriteFile(const std::string& name, std::string_view contents) const {
  WriteFileBytes(fs::path(dir_) / name, contents);
}

std::string DoorInstallation::ReadFile(const std::string& name) const { return FileBytes(fs::path(dir_) / name); }

std::string DoorInstallation::NodeConfig(int node, int countdown) const {
  // The node number picks the drop file, so node 2 reads DORINFO2.DEF and several nodes can share
  // the directory.
  return "BOXNAME = Testbox\r\nDROPFILE=DORINFO" + std::to_string(node) + ".DEF\r\nBBSPATH=" + dir_ +
         "/\r\nMAXGAMES=10\r\nMAXGAMESPLAYER=5\r\nMAXINIT=3\r\nCOUNTDOWN=" + std::to_string(countdown) + "\r\n";
}

std::string DoorInstallation::Dorinfo(const std::string& bbs, const std::string& first, const std::string& last,
                                      int graphics, int minutes) {
  std::string s;
  for (const std::string& line :
       {bbs, std::string("Sam"), std::string("Sysop"), std::string("COM0"), std::string("38400 BAUD,N,8,1"),
        std::string("0"), first, last, std::string("Berlin"), std::to_string(graphics), std::string("100"),
        std::to_string(minutes), std::string("-1")})
    s += line + "\r\n";
  return s;
}

std::string DoorInstallation::Door32(int comm_type, const std::string& handle, const std::string& alias,
                                     int emulation, int minutes, int node) {
  std::string s;
  for (const std::string& line :
       {std::to_string(comm_type), handle, std::string("38400"), std::string("Test BBS 1.0"), std::string("7"),
        alias, alias, std::string("100"), std::to_string(minutes), std::to_string(emulation),
        std::to_string(node)})
    s += line + "\r\n";
  return s;
}

}  // namespace doorkit::testing
