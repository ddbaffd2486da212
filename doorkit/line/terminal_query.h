// What the caller's terminal says of itself, asked once at the start.
//
// Two questions go out before the door's first byte: the ANSI device
// attributes (ESC [ c), which many terminals answer with a code that names
// them, and the screen size: where the kit speaks telnet itself the
// client's window size (IAC DO NAWS), otherwise a cursor-position report
// (ESC [ 6 n) after a move to row 255, column 255, which the terminal
// stops at its last row and column; the cursor is restored after it.
//
// The answers come back on the caller's line among his keys. A
// TerminalQuery sits on that line: it takes the answers out of the input
// (never to be read as keys; keys typed before, between and after them
// stay), and the door asks it once, when it needs them, to wait what is
// left of one short wait from the moment the questions went out. A
// terminal that answers nothing has cost that wait once and changes
// nothing.
//
// Known answers (kKnownTerminals): SyncTERM's CTerm answers
// ESC [ = 67;84;101;114;109;<version> c ("CTerm" in decimal), gives up its
// status line for the call on ESC [ 0 $ ~ (DECSSDT, SyncTERM 1.10a) and speaks no
// AVATAR; xterm-like terminals (xterm, VTE, PuTTY, tmux, screen, the Linux
// console, Windows Terminal, qodem's VT emulations) answer the DEC form
// ESC [ ? ... c and speak none either; qodem in its ANSI and AVATAR
// emulations sends only the three bytes ESC [ ? and speaks AVATAR; fTelnet
// answers ESC [ ? 50;86;84;88 c ("2VTX"), speaks no AVATAR, and sends the
// keys typed as Latin-1 while it draws CP437.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "doorkit/base/clock.h"
#include "doorkit/line/line.h"

namespace doorkit {

/// One known answer to ESC [ c.
struct KnownTerminal {
  std::string_view answer;  // the answer, or how it begins (prefix)
  bool prefix;              // `answer` is how it begins; else the whole answer
  std::string_view name;    // for the log and the caller
  bool avatar;              // the terminal draws AVATAR codes
  bool latin1_keys = false;  // it draws CP437 but types Latin-1
  bool status_line_off_code = false;  // ESC [ 0 $ ~ (DECSSDT) takes its status line away
};

/// The table of known answers, looked up in order.
std::span<const KnownTerminal> KnownTerminals();

/// The known terminal an answer to ESC [ c names; nullptr for none.
const KnownTerminal* IdentifyTerminal(std::string_view attributes);

/// An answer shown in a log line: ESC as "ESC", other controls as ^X.
std::string PrintableAnswer(std::string_view answer);

/// Takes the terminal's answers out of the caller's input: the device
/// attributes (ESC [ ? ... c, ESC [ = ... c, qodem's bare ESC [ ?) and one
/// cursor-position report (ESC [ row ; column R), each only while it is
/// still awaited. Every other byte is a key, in its order. A beginning that
/// may still become an answer is held until the next bytes tell. A broken
/// answer to ESC [ c (ESC [ ? or ESC [ = with a NUL or another byte that
/// belongs in no answer, a wrong final byte, too long, or cut short) is no
/// key: it is dropped whole, to its final byte, the next ESC or the end of
/// the hold, at most 256 bytes (the rest are keys again); it counts as
/// the answer, naming no terminal.
class AnswerScanner {
 public:
  void Expect(bool attributes, bool position);
  /// Awaits one more cursor-position report, forgetting the last.
  void ExpectPositionAgain();
  /// Appends the keys among `in` to `keys`.
  void Feed(std::string_view in, std::string& keys);
  /// No more bytes are coming for what is held: qodem's bare ESC [ ? is its
  /// answer, anything else was typed.
  void Flush(std::string& keys);
  bool Holding() const { return !held_.empty() || dropping_; }

  bool expecting_attributes() const { return want_attributes_; }
  bool expecting_position() const { return want_position_; }
  /// The answer to ESC [ c as received; empty while none came.
  const std::string& attributes() const { return attributes_; }
  /// The cursor-position report; 0 while none came.
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  void Take(unsigned char b, std::string& keys);
  bool TakeAnswer(unsigned char final_byte);
  bool HoldsAttributes() const;
  /// Drops what is held and `more` bytes with it, and what follows of the
  /// broken answer.
  void DropBroken(size_t more);

  bool want_attributes_ = false;
  bool want_position_ = false;
  std::string held_;
  bool dropping_ = false;  // inside a broken answer
  size_t dropped_ = 0;     // its bytes so far
  std::string attributes_;
  int rows_ = 0;
  int columns_ = 0;
};

/// What the terminal answered by the end of the wait.
struct TerminalReport {
  std::string attributes;  // the answer to ESC [ c; empty: none
  const KnownTerminal* terminal = nullptr;  // what the answer names
  int rows = 0;            // the screen's size; 0: not known
  int columns = 0;
  bool size_from_telnet = false;  // NAWS, not a cursor report

  /// The terminal is known to draw no AVATAR codes.
  bool LacksAvatar() const { return terminal != nullptr && !terminal->avatar; }
};

/// The caller's line with the questions asked on it.
class TerminalQuery : public Line {
 public:
  /// The short wait, from the questions to the last moment an answer counts.
  static constexpr int kWaitMs = 300;
  /// How long a beginning of an answer is held for its rest.
  static constexpr int kHoldMs = 50;

  TerminalQuery(std::unique_ptr<Line> line, Clock& clock, int wait_ms = kWaitMs);

  /// Sends the questions (once).
  void Ask();
  /// Waits for the answers still missing, at most until the wait from Ask
  /// is over; keys read meanwhile go to the next Receive. Then (and on
  /// every later call, without waiting) the report.
  const TerminalReport& Answers();
  /// Answers gave its report already.
  bool Answered() const { return answered_ || !asked_; }
  /// After Answers: sends `codes`, then asks where the cursor stands, and
  /// waits at most the short wait for the report (keys read meanwhile go
  /// to the next Receive). False when none came.
  bool CursorAfter(std::string_view codes, int& row, int& column);

  bool Send(std::string_view bytes) override { return line_->Send(bytes); }
  bool Receive(std::string& out, int timeout_ms) override;
  bool IsLocal() const override { return line_->IsLocal(); }
  /// The beginning of what may be an answer.
  bool HoldsInput() const override { return scanner_.Holding(); }
  void AskWindowSize() override { line_->AskWindowSize(); }
  WindowSize ReportedWindowSize() const override { return line_->ReportedWindowSize(); }

 private:
  /// One read of the line: keys to `out`, answers taken. False: carrier lost.
  bool ReadLine(std::string& out, int timeout_ms);
  bool Complete() const;
  void LookAtWindowSize();

  std::unique_ptr<Line> line_;
  Clock& clock_;
  int wait_ms_;
  AnswerScanner scanner_;
  bool asked_ = false;
  bool answered_ = false;  // the report is final
  bool naws_ = false;      // the size is asked by telnet
  int64_t asked_ms_ = 0;
  int64_t held_since_ms_ = 0;
  std::string keys_;       // keys read while waiting for the answers
  bool lost_ = false;      // the carrier went while waiting for them
  TerminalReport report_;
};

}  // namespace doorkit
