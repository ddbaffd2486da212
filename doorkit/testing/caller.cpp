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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "doorkit/codes.h"
#include "doorkit/cp437.h"

namespace doorkit::testing {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr unsigned char kIac = 255, kWill = 251, kWont = 252, kDo = 253, kDont = 254, kSb = 250, kSe = 240;

int64_t MsSince(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

[[noreturn]] void ExecProgram(const Caller::Options& o, const std::vector<std::string>& args) {
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
  if (o.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(o.file_size_limit), static_cast<rlim_t>(o.file_size_limit)};
    signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write beyond the limit fails with EFBIG
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(o.program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(o.program.c_str(), argv.data());
  _exit(127);
}

/// Starts the program with /dev/null as its standard input and output (its
/// line is a socket); its process id.
pid_t SpawnOffTerminal(const Caller::Options& o, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    ExecProgram(o, args);
  }
  return pid;
}

/// A socket listening on a free loopback port; `addr` gets its address.
int LoopbackListener(sockaddr_in& addr) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    const size_t end = std::min(params.find(';', start), params.size());
    const std::string_view p = params.substr(start, end - start);
    const int n = p.empty() ? 0 : std::atoi(std::string(p).c_str());
    if (!out.empty()) out.push_back(';');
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
  while (i < pending.size()) {
    const auto b = static_cast<unsigned char>(pending[i]);
    if (b == 0x1B) {
      if (i + 1 >= pending.size()) break;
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
      if (pending[end] == 'm')
        out += "\x1b[" + BbsColours(std::string_view(pending).substr(i + 2, end - i - 2)) + "m";
      else
        out.append(pending, i, end + 1 - i);
      i = end + 1;
      continue;
    }
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + length > pending.size()) break;
    out += b < 0x80 ? std::string(1, static_cast<char>(b)) : Utf8ToCp437(std::string_view(pending).substr(i, length));
    i += length;
  }
  pending.erase(0, i);
  return out;
}

}  // namespace

std::unique_ptr<Caller> Caller::Start(const Options& o) {
  std::unique_ptr<Caller> c(new Caller());
  c->mode_ = o.mode;
  c->local_console_ = o.local_console;
  if (o.mode == Mode::kPty) {
    int master = -1;
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(o.rows);
    ws.ws_col = static_cast<unsigned short>(o.columns);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) ExecProgram(o, o.args);
    c->pid_ = pid;
    c->fd_ = master;
    return c;
  }

  if (o.mode == Mode::kConnect) return StartConnected(o);

  // A TCP connection on loopback: the program inherits the accepted end.
  sockaddr_in addr{};
  int listener = LoopbackListener(addr);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("loopback connect failed");
  int accepted = accept(listener, nullptr, nullptr);  // inherited: no CLOEXEC
  close(listener);
  if (accepted < 0) throw std::runtime_error("loopback accept failed");
  const std::string handle = std::to_string(accepted);
  std::vector<std::string> args;
  for (const auto& a : o.args) args.push_back(Replace(a, "{socket}", handle));
  if (!o.socket_file.empty()) {
    std::ofstream f(o.socket_file, std::ios::binary);
    f << Replace(o.socket_file_template, "{socket}", handle);
  }
  const pid_t pid = SpawnOffTerminal(o, args);
  close(accepted);
  c->pid_ = pid;
  c->fd_ = client;
  return c;
}

std::unique_ptr<Caller> Caller::StartConnected(const Options& o) {
  std::unique_ptr<Caller> c(new Caller());
  c->mode_ = o.mode;
  sockaddr_in addr{};
  int listener = LoopbackListener(addr);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  std::vector<std::string> args;
  for (const auto& a : o.args) args.push_back(Replace(a, "{port}", port));
  const pid_t pid = SpawnOffTerminal(o, args);
  c->pid_ = pid;
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 10000) == 1) c->fd_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (c->fd_ < 0) c->eof_ = true;  // the program never connected
  return c;
}

Caller::~Caller() {
  if (pid_ > 0 && exit_code_ == -2) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

long long Caller::BytesRead() const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/io");
  std::string key;
  long long value = -1;
  while (f >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

void Caller::Type(std::string_view keys) {
  std::string bytes;
  for (char ch : keys) {
    bytes.push_back(ch);
    if (mode_ == Mode::kTelnetSocket && static_cast<unsigned char>(ch) == kIac) bytes.push_back(ch);
  }
  // The program has read these keys once it has read this many bytes.
  if (const long long read = BytesRead(); read >= 0)
    keys_read_at_ = std::max(keys_read_at_, read) + static_cast<long long>(bytes.size());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void Caller::TakeTelnet(std::string_view bytes) {
  std::string text;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    switch (telnet_state_) {
      case 0:
        if (b == kIac) telnet_state_ = 1;
        else text.push_back(ch);
        break;
      case 1:  // after IAC
        if (b == kIac) {
          text.push_back(ch);
          telnet_state_ = 0;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          telnet_verb_ = b;
          telnet_state_ = 2;
        } else if (b == kSb) {
          telnet_state_ = 3;
        } else {
          telnet_.push_back(static_cast<char>(kIac));
          telnet_.push_back(ch);
          telnet_state_ = 0;
        }
        break;
      case 2: {  // option of a negotiation: agree to what the door offers
        telnet_ += {static_cast<char>(kIac), static_cast<char>(telnet_verb_), ch};
        unsigned char reply = telnet_verb_ == kWill ? kDo : telnet_verb_ == kDo ? kWill : 0;
        if (reply) {
          char answer[3] = {static_cast<char>(kIac), static_cast<char>(reply), ch};
          ssize_t ignored = write(fd_, answer, 3);
          (void)ignored;
        }
        telnet_state_ = 0;
        break;
      }
      case 3:  // sub-negotiation up to IAC SE
        if (b == kIac) telnet_state_ = 4;
        break;
      case 4:
        telnet_state_ = b == kSe ? 0 : 3;
        break;
    }
  }
  output_ += text;
  Show(text);
}

void Caller::Show(std::string_view bytes) {
  const std::string translated = local_console_ ? ConsoleAsBbsBytes(console_pending_, bytes) : std::string();
  if (local_console_) bytes = translated;
  if (passing_text_.empty() && !local_console_ && watched_.empty()) {
    screen_.Feed(bytes);
    return;
  }
  // A byte at a time, looking whenever no code is half received.
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const int row_before = screen_.row();
    const bool in_code = screen_.InSequence();
    if (local_console_ && b >= 32 && !screen_.InSequence() && screen_.column() == Screen::kColumns &&
        screen_.row() == Screen::kRows) {
      // An xterm holds the wrap after the last cell; a BBS terminal would
      // scroll. Written at column 79, then moved on by an inserted blank.
      const Cell before = screen_.At(Screen::kColumns - 1, Screen::kRows);
      const unsigned char attr = screen_.attribute();
      screen_.Feed("\x1b[25;79H");
      screen_.Feed(bytes.substr(i, 1));
      screen_.Feed("\x1b[25;79H\x1b[@");
      screen_.Feed(AnsiAttributeCode(attr, before.attr) + static_cast<char>(before.ch) +
                   AnsiAttributeCode(before.attr, attr));
    } else {
      screen_.Feed(bytes.substr(i, 1));
    }
    if (!passing_text_.empty() && !passing_seen_ && !screen_.InSequence() &&
        Shows(passing_text_, passing_row_, passing_column_))
      passing_seen_ = true;
    if (!watched_.empty() && !screen_.InSequence()) {
      // Glyphs and erases change the cursor's row; a clear changes them all.
      if (b == 0x0C || (in_code && b == 'J')) {
        for (int r = 1; r <= Screen::kRows; ++r) Look(r);
      } else {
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
    if (on && !was && w.times++ == 0) w.first = screen_;
    was = on;
  }
}

void Caller::Watch(std::string_view cp437_text) {
  watched_.push_back({std::string(cp437_text), {}, 0, Screen()});
  for (int r = 1; r <= Screen::kRows; ++r) Look(r);
}

int Caller::TimesShown(std::string_view cp437_text) const {
  for (const Watched& w : watched_)
    if (w.text == cp437_text) return w.times;
  return 0;
}

Screen Caller::FirstShown(std::string_view cp437_text) const {
  for (const Watched& w : watched_)
    if (w.text == cp437_text) return w.first;
  return Screen();
}

bool Caller::Shows(std::string_view text, int row, int column) const {
  if (row > 0) return screen_.Text(row, column, static_cast<int>(text.size())) == text;
  for (int r = 1; r <= Screen::kRows; ++r)
    if (screen_.RowText(r).find(text) != std::string::npos) return true;
  return false;
}

bool Caller::ReadSome(int timeout_ms) {
  if (eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return false;
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    eof_ = true;
    return false;
  }
  std::string_view bytes(buf, static_cast<size_t>(n));
  if (mode_ == Mode::kTelnetSocket) {
    TakeTelnet(bytes);
  } else {
    output_.append(bytes);
    Show(bytes);
  }
  return true;
}

bool Caller::WaitFor(std::string_view text, int row, int column, int timeout_ms) {
  auto start = SteadyClock::now();
  while (!Shows(text, row, column)) {
    int64_t left = timeout_ms - MsSince(start);
    if (left <= 0 || eof_) return false;
    ReadSome(static_cast<int>(left));
  }
  return true;
}

bool Caller::WaitForPassing(std::string_view text, int row, int column, int timeout_ms) {
  if (text.empty() || Shows(text, row, column)) return true;
  passing_text_ = text;
  passing_row_ = row;
  passing_column_ = column;
  passing_seen_ = false;
  auto start = SteadyClock::now();
  while (!passing_seen_) {
    int64_t left = timeout_ms - MsSince(start);
    if (left <= 0 || eof_) break;
    ReadSome(static_cast<int>(left));
  }
  passing_text_ = {};
  return passing_seen_;
}

bool Caller::KeysPending() const {
  if (mode_ != Mode::kPty || fd_ < 0) return false;
  // The keys typed that the program has not read yet wait in the pty's
  // input queue. The other end is opened only for a look: held open, it
  // would keep the line from ending when the program does.
  const char* name = ptsname(fd_);
  if (name == nullptr) return false;
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slave < 0) return false;
  int waiting = 0;
  const bool pending = ioctl(slave, FIONREAD, &waiting) == 0 && waiting > 0;
  close(slave);
  return pending;
}

bool Caller::ProgramWaits() const {
  // A program that sleeps in a read with keys still unread has not been
  // given the processor since they came. The pty may hold keys a while
  // before its queue shows them: until the program has read as many bytes
  // as it had when they were typed, and them, they are not read.
  if (KeysPending()) return false;
  if (keys_read_at_ > 0) {
    const long long read = BytesRead();
    if (read >= 0 && read < keys_read_at_) return false;
  }
#if defined(__x86_64__)
  // The program sleeps in a wait for input (or in a pause, which keeps keys):
  // the first field of /proc/PID/syscall is the syscall it is blocked in.
  std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
  if (!f) return true;  // gone: nothing to wait for
  std::string first;
  f >> first;
  // "running": on the processor (a busy machine may keep it there quiet
  // for a while); "-1": stopped outside a syscall (a page fault).
  if (first == "running" || first == "-1") return false;
  char* end = nullptr;
  const long number = std::strtol(first.c_str(), &end, 10);
  if (first.empty() || *end != '\0') return true;  // a zombie's empty file
  // A read of the program's files (on a busy machine it may sit in one for
  // a while) is work, not a wait: over a pty, input comes on handle 0.
  std::string handle;
  if (number == 0 && mode_ == Mode::kPty && f >> handle && handle != "0x0") return false;
  switch (number) {
    case 0:    // read
    case 7:    // poll
    case 23:   // select
    case 35:   // nanosleep
    case 230:  // clock_nanosleep
    case 232:  // epoll_wait
    case 270:  // pselect6
    case 271:  // ppoll
      return true;
    default:
      return false;
  }
#else
  return true;
#endif
}

void Caller::WaitQuiet(int quiet_ms, int timeout_ms) {
  // Quiet means: no output for quiet_ms, and the program is blocked waiting,
  // so a key typed now is not taken for one typed ahead of a screen.
  auto start = SteadyClock::now();
  while (MsSince(start) < timeout_ms) {
    if (ReadSome(quiet_ms)) continue;
    if (eof_ || ProgramWaits()) return;
  }
}

void Caller::WaitQuietAll(const std::vector<Caller*>& callers, int quiet_ms, int timeout_ms) {
  auto start = SteadyClock::now();
  std::vector<SteadyClock::time_point> last(callers.size(), start);
  std::vector<bool> done(callers.size(), false);
  while (MsSince(start) < timeout_ms) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> which;
    bool all = true;
    for (std::size_t i = 0; i < callers.size(); ++i) {
      Caller& c = *callers[i];
      if (done[i]) continue;
      if (c.eof_) {
        done[i] = true;
        continue;
      }
      if (MsSince(last[i]) >= quiet_ms) {
        // Output the program wrote while this loop looked at the others is
        // read first: a program that waits after it is not quiet yet.
        if (!c.ReadSome(0) && c.ProgramWaits()) {
          done[i] = true;
          continue;
        }
        last[i] = SteadyClock::now();  // busy: look again after another quiet while
      }
      all = false;
      fds.push_back({c.fd_, POLLIN, 0});
      which.push_back(i);
    }
    if (all) return;
    // Up to the first caller whose quiet while is over.
    int64_t wait = quiet_ms;
    for (std::size_t i : which) wait = std::min<int64_t>(wait, quiet_ms - MsSince(last[i]));
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(wait, 1))) <= 0) continue;
    for (std::size_t k = 0; k < fds.size(); ++k)
      if (fds[k].revents != 0 && callers[which[k]]->ReadSome(0)) last[which[k]] = SteadyClock::now();
  }
}

bool Caller::Answer(std::string_view text, std::string_view keys) {
  if (!WaitFor(text)) return false;
  WaitQuiet();
  Type(keys);
  return true;
}

int Caller::WaitExit(int timeout_ms) {
  auto start = SteadyClock::now();
  while (!eof_ && MsSince(start) < timeout_ms) ReadSome(static_cast<int>(timeout_ms - MsSince(start)));
  while (MsSince(start) < timeout_ms) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exit_code_;
    }
    pollfd none{-1, 0, 0};
    poll(&none, 0, 5);  // the program has closed its line; it is about to end
  }
  return -1;
}

void Caller::HangUp() {
  if (fd_ >= 0) {
    if (mode_ != Mode::kPty) shutdown(fd_, SHUT_RDWR);
    close(fd_);
    fd_ = -1;
  }
  eof_ = true;
  if (pid_ > 0 && mode_ == Mode::kPty) kill(pid_, SIGHUP);
}

DoorInstallation::DoorInstallation(const std::string& built_door_dir, const std::string& program)
    : program_(program) {
  std::string tmpl = (fs::temp_directory_path() / "vemo-door-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  fs::copy_file(fs::path(built_door_dir) / program, fs::path(dir_) / program);
  fs::permissions(fs::path(dir_) / program, fs::perms::owner_all);
  if (fs::exists(fs::path(built_door_dir) / "GRAPH"))
    fs::copy(fs::path(built_door_dir) / "GRAPH", fs::path(dir_) / "GRAPH", fs::copy_options::recursive);
}

DoorInstallation::~DoorInstallation() {
  std::error_code ec;
  if (!std::getenv("VEMO_KEEP_TEMP")) fs::remove_all(dir_, ec);
}

void DoorInstallation::WriteFile(const std::string& name, std::string_view contents) const {
  std::ofstream f(fs::path(dir_) / name, std::ios::binary);
  f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string DoorInstallation::ReadFile(const std::string& name) const {
  std::ifstream f(fs::path(dir_) / name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string DoorInstallation::NodeConfig(int node, int countdown) const {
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
