// A caller in the browser, as the sysops' page sets it up (docs/hosts.md,
// "Callers in the browser"): fTelnet in the page given there, websockify
// started by the command line of the unit given there, bridging to a
// telnet port that hands each connection to the door as its socket, as a
// BBS does. Headless Chromium presses the keys in the page, and at every
// stop up to the main menu the screen fTelnet keeps (its characters and
// colours, and its cursor) is the screen the door drew, read from the
// door's own bytes on the line.
//
// The test sits on the telnet port's side of the line: it passes every
// byte between the bridge and the door and keeps the door's, and it reads
// the kit's wait signal, so it knows when the door waits with everything
// sent. Chromium is driven through its DevTools pipe.
//
// Skipped, saying why, without a built fTelnet (FTELNET_DIR: fTelnet's
// release folder or a checkout holding one; by default
// ~/.cache/vemofang-ftelnet), without websockify at the unit's path, or
// without chromium.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/caller.h"

extern char** environ;

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::Cell;
using doorkit::Screen;
using doorkit::testing::DoorInstallation;
using doorkit::testing::kWaitMs;
using SteadyClock = std::chrono::steady_clock;

/// The fenced blocks of docs/hosts.md's browser section, by their name
/// ("```html browser-page": "browser-page"), and its indented lines.
struct BrowserSection {
  std::map<std::string, std::string> blocks;
  std::vector<std::string> indented;
};

BrowserSection ReadBrowserSection() {
  std::ifstream in(std::string(VEMO_SOURCE_DIR) + "/docs/hosts.md");
  BrowserSection section;
  bool inside = false;
  std::string* open = nullptr;
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inside = line == "## Callers in the browser";
    if (!inside) continue;
    if (line.starts_with("```")) {
      fenced = !fenced;
      open = nullptr;
      if (fenced) {
        std::istringstream info(line.substr(3));
        std::string language, name;
        info >> language >> name;
        if (!name.empty()) open = &section.blocks[name];
      }
      continue;
    }
    if (open)
      *open += line + "\n";
    else if (!fenced && line.starts_with("    "))
      section.indented.push_back(line.substr(4));
  }
  return section;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int64_t MsSince(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

/// A socket listening on a free loopback port.
int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback listener failed");
  port = ntohs(addr.sin_port);
  return fd;
}

/// A free loopback port for a program to listen on itself.
int FreePort() {
  int port = 0;
  close(Listen(port));
  return port;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

/// A program this test started: standard output and errors to `log` (or,
/// with none, as `keep` says), the descriptors `keep` (child's number ->
/// ours) handed on, no other; ended with the test, with every process it
/// started (its process group).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& log, const std::vector<std::pair<int, int>>& keep,
        const std::vector<std::string>& extra_env = {}, const std::string& cwd = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (!v.starts_with("DOORKIT_WAIT_FD=")) env.emplace_back(v);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setpgid(0, 0);  // a group of its own, with whatever it starts
      // Each first out of the way of the numbers they get, then to them.
      auto high = [](int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 100); };
      const int in = high(open("/dev/null", O_RDONLY | O_CLOEXEC));
      const int out = log.empty() ? 0 : high(open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
      if (in < 0 || out < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(126);
      std::vector<int> moved;
      for (const auto& k : keep) moved.push_back(high(k.second));
      for (size_t i = 0; i < keep.size(); ++i) dup2(moved[i], keep[i].first);  // dup2 clears close-on-exec
      dup2(in, 0);
      if (!log.empty()) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    setpgid(pid_, pid_);  // here too: the group is there before any kill
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  /// Its exit code once ended (-1: a signal); nothing while it runs.
  std::optional<int> Ended() {
    if (reaped_) return code_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    reaped_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int code_ = -1;
};

/// The bytes of a telnet stream without its commands (IAC IAC: one 255).
std::string TelnetData(std::string_view bytes) {
  constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
  std::string data;
  size_t i = 0;
  auto at = [&bytes](size_t n) { return n < bytes.size() ? static_cast<unsigned char>(bytes[n]) : 0; };
  while (i < bytes.size()) {
    if (at(i) != kIac) {
      data.push_back(bytes[i++]);
    } else if (at(i + 1) == kIac) {
      data.push_back(bytes[i]);
      i += 2;
    } else if (at(i + 1) >= kWill && at(i + 1) <= kDont) {
      i += 3;
    } else if (at(i + 1) == kSb) {
      i += 2;
      while (i < bytes.size() && !(at(i) == kIac && at(i + 1) == kSe)) ++i;
      i += 2;
    } else {
      i += 2;
    }
  }
  return data;
}

/// A string value in a DevTools message: "key":"value" (no escapes in it).
std::string JsonString(const std::string& message, const std::string& key) {
  const std::string marker = "\"" + key + "\":\"";
  const size_t at = message.find(marker);
  if (at == std::string::npos) return "";
  const size_t from = at + marker.size();
  return message.substr(from, message.find('"', from) - from);
}

/// JSON string literal of `text`.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

struct Record {
  char kind = 0;
  uint64_t received = 0, sent = 0;
};

/// The call: the telnet port that hands a connection to the door, the line
/// between them, the door's wait signal, and Chromium's DevTools pipe, all
/// read by one loop.
class WebCall {
 public:
  WebCall(const DoorInstallation& install, const fs::path& dir) : install_(install), dir_(dir) {
    telnet_listener_ = Listen(telnet_port_);
  }
  ~WebCall() {
    for (int fd : {telnet_listener_, bridge_fd_, door_fd_, signal_fd_, cdp_in_, cdp_out_, bridge_out_})
      if (fd >= 0) close(fd);
  }
  int telnet_port() const { return telnet_port_; }
  const std::string& door_bytes() const { return door_bytes_; }

  void StartChromium(const std::string& chromium) {
    int to_chromium[2], from_chromium[2];
    if (pipe2(to_chromium, O_CLOEXEC) != 0 || pipe2(from_chromium, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {chromium,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + (dir_ / "profile").string(),
                                     "--remote-debugging-pipe"};
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back("about:blank");
    chromium_.emplace(argv, (dir_ / "chromium.log").string(),
                      std::vector<std::pair<int, int>>{{3, to_chromium[0]}, {4, from_chromium[1]}});
    close(to_chromium[0]);
    close(from_chromium[1]);
    cdp_in_ = to_chromium[1];
    cdp_out_ = from_chromium[0];
  }

  /// Reads what websockify says from `fd` from now on (for failures); true
  /// once it listens, as it says when it does.
  bool WatchBridge(int fd) {
    bridge_out_ = fd;
    return Await([this] { return bridge_said_.find("proxying from") != std::string::npos || bridge_out_ < 0; }) &&
           bridge_said_.find("proxying from") != std::string::npos;
  }

  /// Sends a DevTools command (to the page once attached) and waits for its
  /// answer; empty on a timeout or an error (told as a failure).
  std::string Command(const std::string& method, const std::string& params = "{}") {
    const int id = ++cdp_id_;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
    if (!session_.empty()) message += ",\"sessionId\":\"" + session_ + "\"";
    message += "}";
    message.push_back('\0');
    WriteAll(cdp_in_, message);
    const std::string tag = "{\"id\":" + std::to_string(id) + ",";
    std::string answer;
    const bool got = Await([&] {
      for (auto it = cdp_messages_.begin(); it != cdp_messages_.end(); ++it)
        if (it->starts_with(tag)) {
          answer = *it;
          cdp_messages_.erase(it);
          return true;
        }
      return false;
    });
    if (!got)
      ADD_FAILURE() << method << ": Chromium gave no answer in time; " << State();
    else if (answer.find("\"error\":") != std::string::npos ||
             answer.find("\"exceptionDetails\":") != std::string::npos)
      ADD_FAILURE() << method << ": " << answer.substr(0, 2000);
    return got ? answer : "";
  }

  /// Opens a page of its own, attached to it, with `script` run in every
  /// document before the page's own.
  void OpenPage(const std::string& url, const std::string& script) {
    const std::string target = JsonString(Command("Target.createTarget", "{\"url\":\"about:blank\"}"), "targetId");
    session_ =
        JsonString(Command("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}"), "sessionId");
    Command("Page.enable");
    Command("Emulation.setFocusEmulationEnabled", "{\"enabled\":true}");
    Command("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + Quote(script) + "}");
    Command("Page.navigate", "{\"url\":" + Quote(url) + "}");
  }

  /// A page expression's value, a string (a promise's once it settles).
  std::string Evaluate(const std::string& expression) {
    return JsonString(Command("Runtime.evaluate", "{\"expression\":" + Quote(expression) +
                                                      ",\"awaitPromise\":true,\"returnByValue\":true}"),
                      "value");
  }

  /// A key pressed in the page, as the keyboard sends a printable one.
  void Press(char key) {
    const std::string k(1, key);
    const std::string code = key == ' '                   ? "Space"
                             : (key >= '0' && key <= '9') ? std::string("Digit") + key
                                                          : std::string("Key") + char(std::toupper(key));
    const int vk = key == ' ' ? 32 : std::toupper(key);
    const std::string common =
        ",\"key\":" + Quote(k) + ",\"code\":\"" + code + "\",\"windowsVirtualKeyCode\":" + std::to_string(vk) + "}";
    Command("Input.dispatchKeyEvent", "{\"type\":\"keyDown\",\"text\":" + Quote(k) + common);
    Command("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"" + common);
  }

  /// Until the door waits for a key, every key read, with `text` on the
  /// screen its bytes draw; that record.
  std::optional<Record> WaitForKeyWait(const std::string& text) {
    std::optional<Record> found;
    const bool ok = Await([&] {
      if (!last_ || last_->kind != 'K' || last_->received != to_door_ || door_bytes_.size() < last_->sent) return false;
      if (DoorScreenText(*last_).find(text) == std::string::npos) return false;
      found = last_;
      return true;
    });
    if (!ok)
      ADD_FAILURE() << "the door never waited with \"" << text << "\" on its screen; " << State() << "\n"
                    << (last_ ? DoorScreen(*last_).Dump() : std::string("(nothing drawn)"));
    return found;
  }

  /// The screen the door's bytes draw up to the record.
  Screen DoorScreen(const Record& at) const {
    Screen screen;
    screen.Feed(TelnetData(std::string_view(door_bytes_).substr(0, at.sent)));
    return screen;
  }
  std::string DoorScreenText(const Record& at) const {
    const Screen s = DoorScreen(at);
    std::string text;
    for (int row = 1; row <= Screen::kRows; ++row) text += s.RowText(row) + "\n";
    return text;
  }

  /// Until the door has ended; its exit code (-2: not in time).
  int WaitExit() {
    std::optional<int> code;
    if (!Await([&] { return door_ && (code = door_->Ended()).has_value() && door_eof_; })) {
      ADD_FAILURE() << "the door did not end; " << State();
      return -2;
    }
    return *code;
  }

  std::string State() const {
    std::string s = "bridge " + std::string(bridged_ ? "connected" : "never connected");
    s += ", door " + std::string(door_ ? "started" : "not started");
    s += ", " + std::to_string(door_bytes_.size()) + " bytes from the door, " + std::to_string(to_door_) + " to it";
    if (last_)
      s += std::string(", last record ") + last_->kind + " " + std::to_string(last_->received) + " " +
           std::to_string(last_->sent);
    if (!bridge_said_.empty())
      s += "\nwebsockify said, its end:\n" +
           bridge_said_.substr(bridge_said_.size() - std::min<size_t>(bridge_said_.size(), 1500));
    for (const char* log : {"door.log", "chromium.log"}) {
      std::ifstream in(dir_ / log, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      if (!text.empty())
        s += std::string("\n") + log + ", its end:\n" + text.substr(text.size() - std::min<size_t>(text.size(), 1500));
    }
    return s;
  }

 private:
  /// Reads everything until `done` holds; false at the deadline.
  bool Await(const std::function<bool()>& done) {
    const auto start = SteadyClock::now();
    while (!done()) {
      if (MsSince(start) > kWaitMs) return false;
      Pump(100);
    }
    return true;
  }

  void Pump(int timeout_ms) {
    std::vector<pollfd> fds;
    for (int fd : {telnet_listener_, bridge_fd_, door_eof_ ? -1 : door_fd_, signal_fd_, cdp_out_, bridge_out_})
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      char buf[8192];
      if (p.fd == telnet_listener_) {
        const int fd = accept4(telnet_listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 && bridge_fd_ < 0) {
          bridge_fd_ = fd;
          bridged_ = true;
          StartDoor();
        } else if (fd >= 0) {
          close(fd);  // one caller here
        }
        continue;
      }
      const ssize_t n = read(p.fd, buf, sizeof buf);
      const std::string_view got(buf, n > 0 ? static_cast<size_t>(n) : 0);
      if (p.fd == bridge_fd_) {
        if (n <= 0) {
          close(bridge_fd_);
          bridge_fd_ = -1;
          if (door_fd_ >= 0) shutdown(door_fd_, SHUT_WR);
          continue;
        }
        WriteAll(door_fd_, got);
        to_door_ += got.size();
      } else if (p.fd == door_fd_) {
        if (n <= 0) {
          door_eof_ = true;
          if (bridge_fd_ >= 0) shutdown(bridge_fd_, SHUT_WR);
          continue;
        }
        door_bytes_ += got;
        if (bridge_fd_ >= 0) WriteAll(bridge_fd_, got);
      } else if (p.fd == signal_fd_) {
        if (n <= 0) {
          close(signal_fd_);
          signal_fd_ = -1;
          continue;
        }
        signal_text_ += got;
        for (size_t end; (end = signal_text_.find('\n')) != std::string::npos; signal_text_.erase(0, end + 1)) {
          Record r;
          unsigned long long received = 0, sent = 0;
          if (std::sscanf(signal_text_.substr(0, end).c_str(), "%c %llu %llu", &r.kind, &received, &sent) == 3) {
            r.received = received;
            r.sent = sent;
            last_ = r;
          }
        }
      } else if (p.fd == bridge_out_) {
        if (n <= 0) {
          close(bridge_out_);
          bridge_out_ = -1;
          continue;
        }
        bridge_said_ += got;
      } else if (p.fd == cdp_out_) {
        if (n <= 0) {
          close(cdp_out_);
          cdp_out_ = -1;
          continue;
        }
        cdp_text_ += got;
        for (size_t end; (end = cdp_text_.find('\0')) != std::string::npos; cdp_text_.erase(0, end + 1))
          cdp_messages_.push_back(cdp_text_.substr(0, end));
      }
    }
  }

  /// The door on the caller's connection, as a BBS starts it on a telnet
  /// socket; this test keeps the other end of a loopback pair to pass the
  /// bytes on.
  void StartDoor() {
    int port = 0;
    const int listener = Listen(port);
    door_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(door_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("loopback connect failed");
    const int door_end = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    int signal[2];
    if (door_end < 0 || pipe2(signal, O_CLOEXEC) != 0) throw std::runtime_error("door line failed");
    constexpr int kSocket = 5, kSignal = 6;
    door_.emplace(
        std::vector<std::string>{install_.program_path(), "-N", "1", "-S", std::to_string(kSocket), "--no-pause"},
        (dir_ / "door.log").string(), std::vector<std::pair<int, int>>{{kSocket, door_end}, {kSignal, signal[1]}},
        std::vector<std::string>{"DOORKIT_WAIT_FD=" + std::to_string(kSignal)}, install_.dir());
    close(door_end);
    close(signal[1]);
    signal_fd_ = signal[0];
  }

  const DoorInstallation& install_;
  fs::path dir_;
  int telnet_listener_ = -1, telnet_port_ = 0;
  int bridge_fd_ = -1;  // websockify's connection to the telnet port
  bool bridged_ = false;
  int bridge_out_ = -1;  // websockify's output
  std::string bridge_said_;
  int door_fd_ = -1;  // this test's end of the door's line
  bool door_eof_ = false;
  std::string door_bytes_;
  uint64_t to_door_ = 0;
  int signal_fd_ = -1;
  std::string signal_text_;
  std::optional<Record> last_;
  std::optional<Child> door_, chromium_;
  int cdp_in_ = -1, cdp_out_ = -1, cdp_id_ = 0;
  std::string cdp_text_, session_;
  std::deque<std::string> cdp_messages_;
};

// Counts the bytes the page's WebSockets receive, before fTelnet sees them.
constexpr const char* kByteCounter = R"js(
(() => {
  const Native = window.WebSocket;
  window.vemoReceived = 0;
  window.WebSocket = class extends Native {
    constructor(url, protocols) {
      super(url, protocols);
      this.addEventListener('message', e => {
        window.vemoReceived += typeof e.data === 'string' ? -1e9 : e.data.byteLength;
      });
    }
  };
})();
)js";

/// Once fTelnet has drawn the first `bytes` bytes it received: its 80x25
/// cells, each as character and attribute (blink as bit 7) in four hex
/// digits, then the cursor's column and row.
std::string FtelnetScreenOnceDrawn(uint64_t bytes) {
  return "new Promise(done => { const look = () => {"
         "  const c = Client.Connection;"
         "  if (window.vemoReceived < " +
         std::to_string(bytes) +
         " || !c || c.bytesAvailable > 0)"
         "    return setTimeout(look, 5);"
         "  const crt = Client._Crt, hex = n => n.toString(16).padStart(4, '0');"
         "  let s = '';"
         "  for (let y = 1; y <= 25; y++) for (let x = 1; x <= 80; x++) {"
         "    const cell = crt._Buffer[y][x];"
         "    s += hex(cell.Ch.charCodeAt(0)) + hex(cell.Attr | (cell.Blink ? 128 : 0));"
         "  }"
         "  done(s + ' ' + crt.WhereX() + ' ' + crt.WhereY());"
         "}; look(); })";
}

/// fTelnet's screen as a screen model, and its cursor; a failure for a
/// character or attribute beyond a byte.
Screen FromFtelnet(const std::string& cells) {
  constexpr size_t kCell = 8;
  Screen screen;
  if (cells.size() < Screen::kRows * Screen::kColumns * kCell) {
    ADD_FAILURE() << "fTelnet's screen did not come: " << cells.substr(0, 200);
    return screen;
  }
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const size_t at = static_cast<size_t>((row - 1) * Screen::kColumns + column - 1) * kCell;
      const int ch = std::stoi(cells.substr(at, 4), nullptr, 16),
                attr = std::stoi(cells.substr(at + 4, 4), nullptr, 16);
      EXPECT_TRUE(ch <= 255 && attr <= 255)
          << "fTelnet's cell at row " << row << ", column " << column << ": " << ch << "/" << attr;
      screen.SetCell(column, row, Cell{static_cast<unsigned char>(ch), static_cast<unsigned char>(attr)});
    }
  int column = 1, row = 1;
  std::istringstream(cells.substr(Screen::kRows * Screen::kColumns * kCell)) >> column >> row;
  screen.SetCursor(column, row);
  return screen;
}

::testing::AssertionResult SameScreen(const Screen& door, const Screen& ftelnet) {
  std::string differences;
  int count = 0;
  for (int row = 1; row <= Screen::kRows; ++row)
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell d = door.At(column, row), f = ftelnet.At(column, row);
      if (d == f) continue;
      if (++count <= 10) {
        char line[120];
        std::snprintf(line, sizeof line, "  row %d column %d: door %02x/%02x, fTelnet %02x/%02x\n", row, column, d.ch,
                      d.attr, f.ch, f.attr);
        differences += line;
      }
    }
  if (door.column() != ftelnet.column() || door.row() != ftelnet.row())
    differences += "  cursor: door " + std::to_string(door.column()) + "," + std::to_string(door.row()) + ", fTelnet " +
                   std::to_string(ftelnet.column()) + "," + std::to_string(ftelnet.row()) + "\n";
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells differ (character/attribute):\n"
                                       << differences << "the door's screen:\n"
                                       << door.Dump() << "\nfTelnet's:\n"
                                       << ftelnet.Dump();
}

/// fTelnet's built files: FTELNET_DIR (its release folder, or a checkout
/// with one), else ~/.cache/vemofang-ftelnet; empty when not there.
std::string FtelnetDir() {
  const char* named = std::getenv("FTELNET_DIR");
  std::string dir = named && *named ? named : "";
  if (dir.empty()) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    dir = cache && *cache ? std::string(cache) + "/vemofang-ftelnet"
                          : std::string(home ? home : "") + "/.cache/vemofang-ftelnet";
  }
  for (const std::string& candidate : {dir, dir + "/release"})
    if (fs::exists(candidate + "/ftelnet.norip.noxfer.min.js")) return candidate;
  return "";
}

/// The websockify command line of the unit in docs/hosts.md (websockify,
/// --web <dir>, <port>, <host:port>), checked against the line to try by
/// hand there; empty, after a failure, when it is not of that form.
std::vector<std::string> BridgeCommand(const BrowserSection& section) {
  std::string exec_start;
  std::istringstream unit(section.blocks.at("browser-unit"));
  for (std::string line; std::getline(unit, line);)
    if (line.starts_with("ExecStart=")) exec_start = line.substr(10);
  const std::vector<std::string> argv = Words(exec_start);
  const auto web = std::find(argv.begin(), argv.end(), "--web");
  if (argv.size() < 5 || web == argv.end() || web + 1 >= argv.end() - 2) {
    ADD_FAILURE() << "docs/hosts.md: the unit's ExecStart is not websockify --web <dir> <port> <host:port>: "
                  << exec_start;
    return {};
  }
  const std::string by_hand = fs::path(argv[0]).filename().string() + exec_start.substr(argv[0].size());
  EXPECT_NE(std::find(section.indented.begin(), section.indented.end(), by_hand), section.indented.end())
      << "docs/hosts.md: the command line to try differs from the unit's: " << by_hand;
  return argv;
}

std::string ChromiumOnPath() {
  std::string path;
  FILE* p = ::popen("command -v chromium 2>/dev/null", "r");
  char buf[512] = {};
  if (p && std::fgets(buf, sizeof buf, p)) path = buf;
  if (p) ::pclose(p);
  while (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

class WebTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    section_ = ReadBrowserSection();
    ASSERT_EQ(section_.blocks.count("browser-page"), 1u) << "docs/hosts.md: no page";
    ASSERT_EQ(section_.blocks.count("browser-unit"), 1u) << "docs/hosts.md: no systemd unit";
    bridge_ = BridgeCommand(section_);
    ASSERT_FALSE(bridge_.empty());
    ftelnet_ = FtelnetDir();
    chromium_ = ChromiumOnPath();
    if (ftelnet_.empty())
      GTEST_SKIP() << "no built fTelnet: set FTELNET_DIR to fTelnet's release folder (docs/hosts.md, Callers in the "
                      "browser)";
    if (access(bridge_[0].c_str(), X_OK) != 0) GTEST_SKIP() << bridge_[0] << " is not installed (Debian's websockify)";
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed";
  }

  /// One call from the page: the graphics choice `choice`, the title, the
  /// main menu, Q. At each stop the door waits for a key, and fTelnet,
  /// once it has drawn every byte, shows the door's screen. `door_said`:
  /// the door's bytes of the whole call.
  void Play(char choice, std::string* door_said) {
    DoorInstallation install(std::string(VEMO_BINARY_DIR) + "/door", "vemofang");
    install.WriteFile("vemofang.cf1", install.NodeConfig(1));
    install.WriteFile("DORINFO1.DEF", DoorInstallation::Dorinfo("Nordlicht", "Eva", "Stern", 1));

    // The web directory: fTelnet's files and the page.
    doorkit::testing::TempDir temp("vemo-web");
    const fs::path dir = temp.dir();
    const fs::path www = dir / "www";
    fs::create_directories(www);
    for (const auto& entry : fs::directory_iterator(ftelnet_))
      fs::create_symlink(entry.path(), www / entry.path().filename());
    std::ofstream(www / "vemofang.html") << section_.blocks.at("browser-page");

    // The bridge as the unit starts it, on loopback ports of this test.
    WebCall call(install, dir);
    const int web_port = FreePort();
    std::vector<std::string> argv = bridge_;
    *(std::find(argv.begin(), argv.end(), "--web") + 1) = www.string();
    argv[argv.size() - 2] = "127.0.0.1:" + std::to_string(web_port);
    argv.back() = "127.0.0.1:" + std::to_string(call.telnet_port());
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    Child websockify(argv, "", {{1, output[1]}, {2, output[1]}});
    close(output[1]);
    ASSERT_TRUE(call.WatchBridge(output[0])) << "websockify did not start; " << call.State();

    call.StartChromium(chromium_);
    call.OpenPage("http://127.0.0.1:" + std::to_string(web_port) + "/vemofang.html", kByteCounter);
    struct Stop {
      std::string text;
      char key;
    };
    for (const Stop& stop :
         {Stop{"Welche Grafikdarstellung wollen sie ?", choice}, Stop{"Version 1.2", ' '}, Stop{"\xFE ", 'q'}}) {
      SCOPED_TRACE("at \"" + stop.text + "\"");
      const std::optional<Record> waiting = call.WaitForKeyWait(stop.text);
      ASSERT_TRUE(waiting);
      const Screen door = call.DoorScreen(*waiting);
      const Screen shown = FromFtelnet(call.Evaluate(FtelnetScreenOnceDrawn(waiting->sent)));
      EXPECT_TRUE(SameScreen(door, shown));
      call.Press(stop.key);
    }
    EXPECT_EQ(call.WaitExit(), 0);
    *door_said = TelnetData(call.door_bytes());
  }

  BrowserSection section_;
  std::vector<std::string> bridge_;
  std::string ftelnet_, chromium_;
};

TEST_F(WebTerminal, ACallInAnsiSeesTheDoorsOwnScreensUpToTheMainMenu) {
  std::string said;
  Play('1', &said);
}

// fTelnet draws no AVATAR and says nothing of itself: a caller who picks
// AVATAR in the browser is told, and gets the same screens in ANSI (the
// door's model here reads no AVATAR, so a code of it would show).
TEST_F(WebTerminal, ACallerWhoPicksAvatarInTheBrowserGetsAnsi) {
  std::string said;
  Play('4', &said);
  EXPECT_NE(said.find("weiter mit ANSI"), std::string::npos);
  EXPECT_EQ(said.find('\x16'), std::string::npos) << "an AVATAR code went to fTelnet";
}

}  // namespace
}  // namespace frontend
