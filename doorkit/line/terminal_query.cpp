#include "doorkit/line/terminal_query.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace doorkit {
namespace {

constexpr char kEsc = '\x1b';
// The device-attributes question, and the size question: save the cursor,
// go as far down and right as the terminal lets it, ask where it stands,
// and go back.
constexpr std::string_view kAskAttributes = "\x1b[c";
constexpr std::string_view kAskPosition = "\x1b[s\x1b[255;255H\x1b[6n\x1b[u";
// Longer than any answer looked for: such a sequence is no answer.
constexpr size_t kMaxAnswer = 64;
// The most bytes of a broken answer to ESC [ c dropped (from its ESC on);
// past them the caller's bytes are his keys again.
constexpr size_t kMaxBroken = 256;

constexpr std::array<KnownTerminal, 4> kKnownTerminals{{
    // qodem 1.0.1 in its ANSI and AVATAR emulations writes three bytes of
    // its VT100 answer ESC [ ? 1 ; 2 c, nothing more.
    {"\x1b[?", false, "qodem", true},
    // CTerm: "CTerm" in decimal, then its version.
    {"\x1b[=67;84;101;114;109;", true, "SyncTERM", false, false, true},
    // fTelnet (source/ftelnetclient/fTelnetClient.ts, "reply for VTX"): its
    // keyboard gives JavaScript's character codes, which it sends as bytes.
    {"\x1b[?50;86;84;88c", false, "fTelnet", false, true, false},
    // The DEC form, spoken by xterm-like terminals (and qodem's VT modes).
    {"\x1b[?", true, "VT/xterm", false},
}};

bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// "row;column" of a cursor report, both from 1.
bool ParsePosition(std::string_view params, int& row, int& column) {
  const size_t semi = params.find(';');
  if (semi == std::string_view::npos || semi == 0 || semi + 1 >= params.size()) return false;
  int values[2] = {0, 0};
  const std::string_view parts[2] = {params.substr(0, semi), params.substr(semi + 1)};
  for (int i = 0; i < 2; ++i) {
    if (parts[i].size() > 5) return false;
    for (char c : parts[i]) {
      if (!IsDigit(static_cast<unsigned char>(c))) return false;
      values[i] = values[i] * 10 + (c - '0');
    }
    if (values[i] < 1) return false;
  }
  row = values[0];
  column = values[1];
  return true;
}

}  // namespace

std::span<const KnownTerminal> KnownTerminals() { return kKnownTerminals; }

const KnownTerminal* IdentifyTerminal(std::string_view attributes) {
  if (attributes.empty()) return nullptr;
  for (const KnownTerminal& t : kKnownTerminals) {
    if (t.prefix ? attributes.starts_with(t.answer) && attributes.size() > t.answer.size()
                 : attributes == t.answer)
      return &t;
  }
  return nullptr;
}

std::string PrintableAnswer(std::string_view answer) {
  std::string out;
  for (char ch : answer) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0x1B) {
      out += "ESC";
    } else if (b < 32 || b == 127) {
      out += '^';
      out += static_cast<char>(b == 127 ? '?' : b + '@');
    } else if (b >= 128) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// ---- AnswerScanner ------------------------------------------------------------

void AnswerScanner::Expect(bool attributes, bool position) {
  want_attributes_ = attributes;
  want_position_ = position;
}

void AnswerScanner::ExpectPositionAgain() {
  want_position_ = true;
  rows_ = columns_ = 0;
}

void AnswerScanner::Feed(std::string_view in, std::string& keys) {
  for (char ch : in) Take(static_cast<unsigned char>(ch), keys);
}

bool AnswerScanner::HoldsAttributes() const { return held_.size() >= 3 && (held_[2] == '?' || held_[2] == '='); }

void AnswerScanner::DropBroken(size_t more) {
  dropping_ = true;
  dropped_ = held_.size() + more;
  held_.clear();
  want_attributes_ = false;  // answered, if badly: nothing to wait for
}

void AnswerScanner::Flush(std::string& keys) {
  dropping_ = false;  // the rest of a broken answer never came
  if (held_ == "\x1b[?" && want_attributes_) {
    attributes_ = held_;
    want_attributes_ = false;
  } else if (HoldsAttributes()) {
    DropBroken(0);  // an answer cut short
    dropping_ = false;
  } else {
    keys += held_;
  }
  held_.clear();
}

bool AnswerScanner::TakeAnswer(unsigned char final_byte) {
  const std::string_view params = std::string_view(held_).substr(2);
  // A number at least after the ? or =: qodem's bare ESC [ ? followed by a
  // typed c is its answer and a key.
  if (final_byte == 'c' && want_attributes_ && params.size() >= 2 && (params[0] == '?' || params[0] == '=')) {
    attributes_ = held_ + static_cast<char>(final_byte);
    want_attributes_ = false;
    return true;
  }
  if (final_byte == 'R' && want_position_ && ParsePosition(params, rows_, columns_)) {
    want_position_ = false;
    return true;
  }
  return false;
}

void AnswerScanner::Take(unsigned char b, std::string& keys) {
  if (dropping_) {
    // A broken answer to ESC [ c: dropped up to its final byte, or up to
    // the next sequence, which may be the cursor report.
    if (b == kEsc) {
      dropping_ = false;
      Take(b, keys);
    } else if (b >= 0x40 && b <= 0x7E) {
      dropping_ = false;
    } else if (dropped_ >= kMaxBroken) {
      dropping_ = false;
      keys.push_back(static_cast<char>(b));
    } else {
      ++dropped_;
    }
    return;
  }
  if (held_.empty()) {
    if (b == kEsc && (want_attributes_ || want_position_)) held_.push_back(kEsc);
    else keys.push_back(static_cast<char>(b));
    return;
  }
  if (held_.size() == 1) {  // ESC
    if (b == '[') {
      held_.push_back('[');
      return;
    }
    keys += held_;
    held_.clear();
    Take(b, keys);
    return;
  }
  const bool first = held_.size() == 2;  // after ESC [
  if ((first && (b == '?' || b == '=') && want_attributes_) || IsDigit(b) || (b == ';' && !first)) {
    held_.push_back(static_cast<char>(b));
    if (held_.size() > kMaxAnswer) {
      if (HoldsAttributes()) {
        DropBroken(0);
        return;
      }
      keys += held_;
      held_.clear();
    }
    return;
  }
  if (b >= 0x40 && b <= 0x7E && TakeAnswer(b)) {
    held_.clear();
    return;
  }
  // No answer. qodem's bare ESC [ ? is one, whatever follows it (but a NUL,
  // which no caller types there: a broken answer).
  if (held_ == "\x1b[?" && want_attributes_ && b != 0) {
    Flush(keys);
    Take(b, keys);
    return;
  }
  // ESC [ ? and ESC [ = begin nothing but an answer to ESC [ c: a broken
  // one (a NUL or another stray byte in it, a wrong final byte, cut short
  // by the next sequence) is dropped whole and never given as keys.
  if (HoldsAttributes()) {
    if (b == kEsc) {
      DropBroken(0);
      dropping_ = false;
      Take(b, keys);
    } else {
      DropBroken(1);
      if (b >= 0x40 && b <= 0x7E) dropping_ = false;  // its end
    }
    return;
  }
  keys += held_;
  held_.clear();
  if (b == kEsc) Take(b, keys);
  else keys.push_back(static_cast<char>(b));
}

// ---- TerminalQuery --------------------------------------------------------------

TerminalQuery::TerminalQuery(std::unique_ptr<Line> line, Clock& clock, int wait_ms)
    : line_(std::move(line)), clock_(clock), wait_ms_(wait_ms) {}

void TerminalQuery::Ask() {
  if (asked_) return;
  asked_ = true;
  asked_ms_ = clock_.MonotonicMs();
  // Where the kit speaks telnet, the client tells its window size itself.
  line_->AskWindowSize();
  naws_ = line_->ReportedWindowSize().state != WindowSize::State::kNoTelnet;
  scanner_.Expect(true, !naws_);
  std::string questions(kAskAttributes);
  if (!naws_) questions += kAskPosition;
  if (!line_->Send(questions)) lost_ = true;
}

void TerminalQuery::LookAtWindowSize() {
  if (!naws_) return;
  const WindowSize size = line_->ReportedWindowSize();
  if (size.state == WindowSize::State::kRefused && !scanner_.expecting_position() && scanner_.rows() == 0) {
    // A client that will not tell its window size is asked for the cursor.
    naws_ = false;
    scanner_.Expect(scanner_.expecting_attributes(), true);
    if (!line_->Send(kAskPosition)) lost_ = true;
  }
}

bool TerminalQuery::Complete() const {
  if (scanner_.expecting_attributes()) return false;
  if (naws_) return line_->ReportedWindowSize().state == WindowSize::State::kReported;
  return !scanner_.expecting_position();
}

bool TerminalQuery::ReadLine(std::string& out, int timeout_ms) {
  if (scanner_.Holding()) {
    // A beginning of an answer waits only a moment for its rest.
    const int64_t left = held_since_ms_ + kHoldMs - clock_.MonotonicMs();
    if (left <= 0) {
      scanner_.Flush(out);
      return true;
    }
    if (timeout_ms < 0 || timeout_ms > left) timeout_ms = static_cast<int>(left);
  }
  std::string in;
  const bool alive = line_->Receive(in, timeout_ms);
  LookAtWindowSize();
  if (!in.empty()) {
    const bool held = scanner_.Holding();
    scanner_.Feed(in, out);
    if (scanner_.Holding() && !held) held_since_ms_ = clock_.MonotonicMs();
  }
  if (!alive) scanner_.Flush(out);
  return alive;
}

bool TerminalQuery::Receive(std::string& out, int timeout_ms) {
  if (!keys_.empty()) {
    out += keys_;
    keys_.clear();
    return true;
  }
  if (lost_) return false;
  if (!asked_) return line_->Receive(out, timeout_ms);
  // The answers are taken out wherever they come; a read that brought only
  // an answer waits on for keys.
  const int64_t start = clock_.MonotonicMs();
  const size_t before = out.size();
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms > 0) wait = static_cast<int>(std::max<int64_t>(0, start + timeout_ms - clock_.MonotonicMs()));
    // Past the time with a beginning held: on until the hold is over.
    if (wait == 0 && timeout_ms != 0 && scanner_.Holding()) wait = kHoldMs;
    if (!ReadLine(out, wait)) {
      lost_ = true;
      return out.size() > before;
    }
    if (out.size() > before || timeout_ms == 0) return true;
    if (timeout_ms > 0 && clock_.MonotonicMs() - start >= timeout_ms && !scanner_.Holding()) return true;
  }
}

const TerminalReport& TerminalQuery::Answers() {
  if (answered_ || !asked_) return report_;
  answered_ = true;
  while (!lost_ && !Complete()) {
    const int64_t left = asked_ms_ + wait_ms_ - clock_.MonotonicMs();
    if (left <= 0 && !scanner_.Holding()) break;
    if (!ReadLine(keys_, left > 0 ? static_cast<int>(left) : kHoldMs)) lost_ = true;
  }
  report_.attributes = scanner_.attributes();
  report_.terminal = IdentifyTerminal(report_.attributes);
  const WindowSize size = line_->ReportedWindowSize();
  if (naws_ && size.state == WindowSize::State::kReported) {
    report_.rows = size.rows;
    report_.columns = size.columns;
    report_.size_from_telnet = true;
  } else {
    report_.rows = scanner_.rows();
    report_.columns = scanner_.columns();
  }
  return report_;
}

bool TerminalQuery::CursorAfter(std::string_view codes, int& row, int& column) {
  Answers();
  if (lost_) return false;
  scanner_.ExpectPositionAgain();
  const int64_t asked = clock_.MonotonicMs();
  if (!line_->Send(std::string(codes) + "\x1b[6n")) lost_ = true;
  while (!lost_ && scanner_.expecting_position()) {
    const int64_t left = asked + wait_ms_ - clock_.MonotonicMs();
    if (left <= 0 && !scanner_.Holding()) break;
    if (!ReadLine(keys_, left > 0 ? static_cast<int>(left) : kHoldMs)) lost_ = true;
  }
  // A report that comes later is a key again, as every byte after the wait.
  scanner_.Expect(false, false);
  if (scanner_.rows() == 0) return false;
  row = scanner_.rows();
  column = scanner_.columns();
  return true;
}

}  // namespace doorkit
