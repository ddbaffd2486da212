// The terminal's answers on the caller's line as the door meets them: a
// Door on a TerminalQuery that asked at the start, over a scripted plain
// line or over the real telnet socket line (a socketpair, the caller's
// bytes written into its other end as he types them). The script mixes
// letters typed, silences, the answers a terminal gives (device attributes,
// a cursor report, telnet window-size reports, NAWS refused or granted)
// and raw bytes; the door reads keys and asks for the answers after a few.
//
// Checks: without raw bytes, every letter (and the closing Enter) reaches
// the door in its order and nothing else does (keys typed before, during and after the wait are
// held, never lost, and no awaited answer becomes keys), and the window
// size the line reports is the last one the client sent; on the telnet
// line, a refused NAWS always brings the cursor-report question; the report
// names what its answer names and takes its size from telnet only there.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/line/telnet.h"
#include "doorkit/line/terminal_query.h"
#include "doorkit/testing/fakes.h"

namespace {

using doorkit::Line;
using doorkit::testing::FakeClock;
using doorkit::testing::ScriptedLine;
namespace telnet = doorkit::telnet;

constexpr char kIac = static_cast<char>(telnet::kIac);

struct Step {
  enum Kind { kBytes, kSilence, kCursorReport } kind;
  std::string bytes;
  int ms = 0;
};

/// The caller's side of the telnet socket: before each read of the door
/// the next step's bytes go into the socket (a silence moves the clock on),
/// and when the script is used up the caller hangs up. Everything the door
/// sent is kept in `sent`.
class SocketCaller : public Line {
 public:
  SocketCaller(std::unique_ptr<Line> line, int door_fd, int peer, FakeClock& clock, std::vector<Step> script)
      : line_(std::move(line)), door_fd_(door_fd), peer_(peer), clock_(clock), script_(std::move(script)) {}

  bool Send(std::string_view bytes) override {
    const bool ok = line_->Send(bytes);
    Drain();
    return ok;
  }
  void AskWindowSize() override {
    line_->AskWindowSize();
    Drain();
  }
  WindowSize ReportedWindowSize() const override { return line_->ReportedWindowSize(); }

  bool Receive(std::string& out, int timeout_ms) override {
    Drain();
    if (timeout_ms == 0) return line_->Receive(out, 0);
    if (next_ == script_.size()) {
      ::shutdown(peer_, SHUT_WR);
      return line_->Receive(out, timeout_ms);  // the end of the stream: at once
    }
    Step& step = script_[next_];
    if (step.kind == Step::kSilence) {
      const int wait = timeout_ms < 0 ? step.ms : std::min(timeout_ms, step.ms);
      clock_.Advance(wait);
      if ((step.ms -= wait) <= 0) ++next_;
      return true;
    }
    ++next_;
    // A cursor report counts as an answer only once its question is out.
    if (step.kind == Step::kCursorReport && sent_.find("\x1b[6n") != std::string::npos && !report_taken_) {
      report_taken_ = true;
    } else if (step.kind == Step::kCursorReport) {
      exact_ = false;
    }
    const std::string bytes = step.bytes;
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    // All of it is there now: read without waiting, as often as it takes.
    do {
      if (!line_->Receive(out, 0)) return false;
    } while (Readable());
    Drain();
    return true;
  }

  const std::string& sent() {
    Drain();
    return sent_;
  }
  bool exact() const { return exact_; }

 private:
  bool Readable() const {
    char b;
    return ::recv(door_fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }
  void Drain() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(peer_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return;
      sent_.append(buf, static_cast<size_t>(n));
    }
  }

  std::unique_ptr<Line> line_;
  int door_fd_;
  int peer_;
  FakeClock& clock_;
  std::vector<Step> script_;
  size_t next_ = 0;
  std::string sent_;
  bool report_taken_ = false;
  bool exact_ = true;
};

std::string TelnetEscaped(std::string_view bytes) { return telnet::Encode(bytes); }

/// The script from the input; `letters` gets every letter typed, `exact`
/// says whether only letters, well-formed answers and silences are in it,
/// `last_columns`/`last_rows` the last window size reported.
struct Script {
  std::vector<Step> steps;
  std::string letters;
  bool exact = true;
  bool window_reported = false;
  int last_columns = 0, last_rows = 0;
};

Script MakeScript(const uint8_t* data, size_t size, bool on_telnet) {
  Script s;
  bool attributes_sent = false;
  bool position_sent = false;
  // qodem's bare ESC [ ? with a 'c' typed at once after it reads as the
  // DEC answer ESC [ ? c: that 'c' is taken as part of the answer.
  bool after_bare_answer = false;
  size_t pos = 0;
  auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
  auto push = [&](std::string bytes, bool split_at_half) {
    if (split_at_half && bytes.size() > 1) {
      s.steps.push_back({Step::kBytes, bytes.substr(0, bytes.size() / 2), 0});
      bytes.erase(0, bytes.size() / 2);
    }
    s.steps.push_back({Step::kBytes, std::move(bytes), 0});
  };
  while (pos < size) {
    const uint8_t control = next();
    const int arg = control & 31;
    const bool split = control & 16;
    switch (control >> 5) {
      case 0: {  // letters
        std::string letters;
        for (int i = 0; i <= arg; ++i) letters.push_back(static_cast<char>('a' + next() % 26));
        if (after_bare_answer && letters[0] == 'c') s.exact = false;
        after_bare_answer = false;
        s.letters += letters;
        push(letters, false);
        break;
      }
      case 1:
        s.steps.push_back({Step::kSilence, {}, arg * 20});
        break;
      case 2: {  // the answer to ESC [ c
        static const char* const kAnswers[] = {"\x1b[=67;84;101;114;109;1;316c", "\x1b[?1;2c", "\x1b[?",
                                               "\x1b[?62;22c"};
        if (attributes_sent) s.exact = false;  // a second one is no answer
        attributes_sent = true;
        after_bare_answer = (arg & 3) == 2;
        push(kAnswers[arg & 3], split);
        break;
      }
      case 3: {  // a cursor report
        // On a plain line the question went out at the start: only the
        // first report is its answer. The telnet line's caller decides.
        if (!on_telnet && position_sent) s.exact = false;
        position_sent = true;
        after_bare_answer = false;
        const std::string report =
            "\x1b[" + std::to_string(next() % 200 + 1) + ";" + std::to_string(next() % 200 + 1) + "R";
        if (split && report.size() > 1) {
          s.steps.push_back({Step::kBytes, report.substr(0, 3), 0});
          s.steps.push_back({Step::kCursorReport, report.substr(3), 0});
        } else {
          s.steps.push_back({Step::kCursorReport, report, 0});
        }
        break;
      }
      case 4: {  // a window-size report
        if (!on_telnet) break;
        const uint8_t w1 = next(), w2 = next(), h1 = next(), h2 = next();
        std::string sb{kIac, static_cast<char>(telnet::kSb), static_cast<char>(telnet::kOptNaws)};
        sb += TelnetEscaped(std::string{static_cast<char>(w1), static_cast<char>(w2), static_cast<char>(h1),
                                        static_cast<char>(h2)});
        sb += std::string{kIac, static_cast<char>(telnet::kSe)};
        s.window_reported = true;
        s.last_columns = w1 << 8 | w2;
        s.last_rows = h1 << 8 | h2;
        push(sb, split);
        break;
      }
      case 5: {  // a negotiation
        if (!on_telnet) break;
        static const unsigned char kVerbs[] = {telnet::kWont, telnet::kWill, telnet::kDo, telnet::kDont};
        static const unsigned char kOptions[] = {telnet::kOptNaws, telnet::kOptEcho, telnet::kOptTtype,
                                                 telnet::kOptSga};
        push(std::string{kIac, static_cast<char>(kVerbs[arg & 3]), static_cast<char>(kOptions[(arg >> 2) & 3])},
             false);
        break;
      }
      default: {  // raw bytes
        std::string raw;
        for (int i = 0; i <= arg && pos < size; ++i) raw.push_back(static_cast<char>(next()));
        s.exact = false;
        after_bare_answer = false;
        push(raw, false);
        break;
      }
    }
  }
  // Enter ends what is checked; the caller stays a second before he hangs
  // up, so the wait for the answers ends by time, not by the hang-up (the
  // keys of a caller who has hung up are never read).
  s.steps.push_back({Step::kBytes, "\r", 0});
  s.letters += '\r';
  s.steps.push_back({Step::kSilence, {}, 1000});
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A start-up's answers and keys are short; longer scripts only cost time.
  if (size < 1 || size > 512) return 0;
  const bool on_telnet = data[0] & 1;
  const size_t ask_after = (data[0] >> 1) & 7;  // keys read before the door asks for the answers
  Script script = MakeScript(data + 1, size - 1, on_telnet);

  FakeClock clock;
  doorkit::testing::FakeRandom random;
  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.minutes_left = 1440;
  // Mostly a caller without ANSI: the door then draws no frame at every
  // wait for a key, which would take most of the time and reach nothing here.
  info.ansi = (data[0] & 0x70) == 0x70;
  doorkit::DoorTimings timings;
  timings.idle_limit_ms = 24 * 60 * 60 * 1000;

  int fds[2] = {-1, -1};
  SocketCaller* caller = nullptr;
  std::shared_ptr<ScriptedLine::Shared> shared;
  std::unique_ptr<Line> line;
  if (on_telnet) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    auto socket = doorkit::MakeTelnetSocketLine(fds[0]);
    if (!socket) std::abort();
    auto c = std::make_unique<SocketCaller>(std::move(socket), fds[0], fds[1], clock, script.steps);
    caller = c.get();
    line = std::move(c);
  } else {
    shared = std::make_shared<ScriptedLine::Shared>();
    for (const Step& step : script.steps) {
      if (step.kind == Step::kSilence)
        shared->script.push_back({ScriptedLine::Shared::Step::kSilence, {}, step.ms});
      else
        shared->script.push_back({ScriptedLine::Shared::Step::kKeys, step.bytes, 0});
    }
    line = std::make_unique<ScriptedLine>(shared, &clock);
  }
  auto query = std::make_unique<doorkit::TerminalQuery>(std::move(line), clock);
  doorkit::TerminalQuery* terminal = query.get();
  terminal->Ask();
  info.terminal = terminal;

  std::string keys;
  bool sent_position_question = false;
  bool caller_exact = true;
  doorkit::Line::WindowSize window;
  {
    doorkit::Door door(std::move(query), clock, random, info, timings);
    door.Write("Welche Grafikdarstellung wollen sie ?");
    try {
      for (;;) {
        if (keys.size() == ask_after) {
          const doorkit::TerminalReport& report = terminal->Answers();
          if (report.terminal != doorkit::IdentifyTerminal(report.attributes)) std::abort();
          if (report.rows < 0 || report.columns < 0) std::abort();
          if (report.size_from_telnet && (!on_telnet || report.rows <= 0)) std::abort();
        }
        const int key = door.GetKey();
        keys.push_back(static_cast<char>(key));
      }
    } catch (const doorkit::CallEnded&) {
      // The script is used up: the caller has hung up.
    }
    window = terminal->ReportedWindowSize();
    if (caller) {
      sent_position_question = caller->sent().find("\x1b[6n") != std::string::npos;
      caller_exact = caller->exact();
    }
  }
  const bool exact = script.exact && caller_exact;
  if (fds[0] >= 0) {
    ::close(fds[0]);
    ::close(fds[1]);
  }

  if (on_telnet && window.state == Line::WindowSize::State::kRefused && !sent_position_question) std::abort();
  if (!exact) return 0;
  if (keys != script.letters) {
    if (std::getenv("FUZZ_DEBUG")) std::fprintf(stderr, "keys [%s] letters [%s]\n", doorkit::PrintableAnswer(keys).c_str(), script.letters.c_str());
    std::abort();
  }
  if (on_telnet && script.window_reported &&
      (window.columns != script.last_columns || window.rows != script.last_rows))
    std::abort();
  return 0;
}
