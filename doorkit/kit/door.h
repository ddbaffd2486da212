// The door kit: everything a program of the door says to the caller and
// hears from him goes through one Door.
//
// Output: Write/WriteLn pass text through the installed text filter (the
// door's display codes) into the local screen model, the screen the caller
// is to see. Nothing goes on the line until a flush: every wait for a key,
// every pause, the end of the call, and before a clear or a screen file
// covers what the door wrote. Then the caller gets only what changes his
// terminal from what it shows to the model (doorkit/terminal/frame.h), so what is
// written over again before a flush (a counter, a screen shown twice)
// costs nothing. The first frame of a call and RepaintScreen draw
// everything. While the door waits for a key that goes into no field (every
// wait but EditLine's), the caller's cursor rests at the edge of the picture
// (doorkit/terminal/frame.h, RestingPlace); the door's own cursor stays where it was. The sysop's console and UTF-8 callers get the model drawn in
// UTF-8 (doorkit/terminal/local_render.h); a caller without ANSI gets the bytes as
// they are written.
//
// Input: keys are bytes; an extended key (cursor and editing keys) arrives
// as 0 and then its DOS scan code. Every wait for a key watches the carrier,
// the idle limit and the caller's time, and ends the call by throwing
// CallEnded when one of them runs out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/base/clock.h"
#include "doorkit/terminal/keys.h"
#include "doorkit/line/line.h"
#include "doorkit/terminal/screen.h"

namespace doorkit {

class Door;
class FrameRenderer;
class LocalRenderer;
class TerminalQuery;
struct TerminalReport;

/// Sees every text of Write before it reaches the terminal. The door's
/// display codes are one; it calls back into the Door for colours, moves
/// and plain output (Door::WriteBytes).
class TextFilter {
 public:
  virtual ~TextFilter() = default;
  virtual void Put(Door& door, std::string_view text) = 0;
  /// Forgets a code begun (a screen file was stopped in the middle).
  virtual void Reset() {}
};

/// What the kit knows about the call, from its options and the drop file.
struct CallInfo {
  int node = 1;                   // 1-255
  bool ansi = true;               // caller's terminal speaks ANSI
  bool avatar_capable = false;    // drop file says AVATAR
  int minutes_left = 60;          // clamped to 1..1440
  std::string caller_name;        // for the kit's log and text codes
  std::string bbs_name;
  std::string program_dir = "./"; // with closing slash
  std::string log_path;           // kit's log file; empty: none
  std::string log_name;           // a program other than the door: its name before each log line
  std::string drop_file;          // the drop file the kit read; empty: none
  bool drop_file_is_dorinfo = false;
  std::string drop_file_given;    // the drop file named by the options (-D), read or not
  bool utf8 = false;              // the caller's terminal speaks UTF-8 (-U)
  TerminalQuery* terminal = nullptr;  // the caller's line, asked what his terminal is; null: not asked
};

struct DoorTimings {
  int idle_limit_ms = 5 * 60 * 1000;  // no key for this long ends the call
  int escape_timeout_ms = 150;        // a lone ESC is a key after this
  bool no_pause = false;              // Pause returns at once
};

class Door {
 public:
  Door(std::unique_ptr<Line> line, Clock& clock, Random& random, CallInfo info,
       DoorTimings timings = {});
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- values of the call -------------------------------------------------
  const std::string& ProgramDir() const { return info_.program_dir; }
  int NodeNumber() const { return info_.node; }
  bool CallerAnsi() const { return info_.ansi; }
  const CallInfo& info() const { return info_; }
  /// What the caller's terminal answered when it was asked at the start
  /// (waiting for its answers, at most the query's short wait, on the
  /// first call); nullptr where it was not asked. A terminal known to type
  /// Latin-1 has its keys read so from then on.
  const TerminalReport* TerminalAnswers();
  /// The caller's terminal has `rows` rows (1-25): fewer, and the door's
  /// screens are shown on it without the rows that carry least.
  void SetTerminalRows(int rows);
  int TerminalRows() const { return terminal_rows_; }
  /// The rows of the screen the caller's shorter terminal was last not shown.
  const std::vector<int>& LeftOutRows() const { return left_out_; }
  /// Whether the caller's terminal moved its cursor by an AVATAR code, as
  /// its cursor report after one tells (a terminal that was not asked, or
  /// gives no report, does not). The caller's screen is drawn anew after
  /// it, since a terminal without AVATAR shows the code's bytes.
  bool TerminalMovesByAvatar();
  Clock& clock() { return clock_; }
  Random& random() { return random_; }

  /// After the caller chose AVATAR display, the kit's own codes are AVATAR.
  void UseAvatar(bool on);
  bool UsingAvatar() const { return avatar_; }
  /// The screen files' extension (".ANS" or ".AVT") and animation flag.
  void SetDisplayMode(std::string extension, bool animation);
  const std::string& ScreenExtension() const { return extension_; }
  bool Animation() const { return animation_; }

  // ---- output -------------------------------------------------------------
  /// The door's text stream (DoorOut): through the text filter, if any.
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  /// Write of a number in decimal.
  void Write(long long number);
  /// Writes text that came from a file or a caller (names, messages, lines
  /// of a book or a list): no display code acts on it and every control
  /// byte shows as a blank, so such text can neither move, colour, clear
  /// nor wait.
  void WriteData(std::string_view text);
  void SetTextFilter(TextFilter* filter) { filter_ = filter; }
  /// Writes terminal bytes as they are, past the text filter (screen files,
  /// plain text from a filter, the kit's own codes): into the local screen,
  /// and straight on the line for a caller who gets no frames.
  void WriteBytes(std::string_view bytes);
  void WriteByte(unsigned char c);

  /// Cursor to column, row; values above 80 and 25 are cut, below 1 raised.
  void MoveCursor(int column, int row);
  /// Both screens cleared, cursor home, colour 3 on black.
  void ClearScreen();
  /// 0-15; 16 and more blink and keep the low four bits.
  void SetForeground(int colour);
  /// 0-7 (low three bits kept).
  void SetBackground(int colour);
  /// The whole attribute: fg bits 0-3, bg bits 4-6, blink bit 7.
  void SetAttribute(int attribute);
  /// The current attribute of the caller's terminal.
  int Attribute() const { return screen_.attribute(); }
  int Column() const { return screen_.column(); }
  int Row() const { return screen_.row(); }
  /// `count` copies of `c` (an AVATAR run where that is shorter).
  void WriteRun(unsigned char c, int count);
  static std::string CharRun(unsigned char c, int count);
  void Bell();

  /// Shows a file; a missing file shows nothing (returns false). A key of
  /// `stop_keys` typed while it is being sent ends it early: the caller's
  /// screen stays as far as it got. Typed-ahead keys are dropped, until
  /// the screen has been sent: the caller gets it with the door's writes
  /// over it at the next flush (ANSI and AVATAR callers), or at once.
  bool ShowScreen(const std::string& path, std::string_view stop_keys, bool paged);
  /// ShowScreen of ProgramDir/GRAPH/<name><extension>, stop keys "sS",
  /// the name matched without regard to case.
  void ShowGraph(std::string_view name);
  /// The full path of a screen file (whether or not it exists).
  std::string GraphPath(std::string_view name) const;
  /// Sends the whole local screen to the caller again.
  void RepaintScreen();
  /// Sends everything written so far (its difference to the caller's screen).
  void Flush();

  // ---- input --------------------------------------------------------------
  /// Waits `ms` milliseconds; keys typed meanwhile stay in the input.
  void Pause(int ms);
  bool KeyWaiting();
  /// The next key if one is typed within `ms` milliseconds, left for the
  /// next read; -1 if none comes.
  int KeyWithin(int ms);
  /// Waits until a key is waiting; takes nothing.
  void WaitUntilKeyWaiting();
  /// Waits for one key.
  int GetKey();
  /// Waits for a key contained in `keys` (case counts); others are dropped.
  int GetKeyFrom(std::string_view keys);
  /// Waits for any key and drops it (the door's WaitKey).
  void WaitKey();
  /// Waits for Enter.
  void WaitEnter();
  /// Throws away every key typed so far and not yet read (as after a
  /// screen file), so that none of them answers the next prompt.
  void DropTypedAhead();
  /// Throws away the Enters typed so far at the front of what is not yet
  /// read (pressed once too often); the keys after them stay.
  void DropTypedEnters();
  /// Edits `text` in a field of `max_length` cells at the cursor, empty cells
  /// shown as `fill`. The first typed character replaces the old text;
  /// Backspace deletes; a character outside `allowed` rings the bell.
  /// Returns the exit key (one of `exit_keys`; "\r" is Enter).
  int EditLine(std::string& text, int max_length, std::string_view allowed,
               std::string_view exit_keys, unsigned char fill);

  /// Replacement for a text code (byte 6 or 11 followed by `code`).
  std::string TextCode(unsigned char control, unsigned char code) const;

  /// The local screen: what the caller sees once output is flushed.
  const Screen& screen() const { return screen_; }
  /// Bytes sent to the caller so far.
  uint64_t bytes_sent() const { return bytes_sent_; }
  /// Bytes written into the local screen so far: what a kit that sends
  /// every byte as written would have sent.
  uint64_t bytes_written() const { return bytes_written_; }
  /// Called after every flush that sent something, with the caller's
  /// screen as it then stands (for tests).
  void SetFrameObserver(std::function<void(const Screen&)> observer) { observer_ = std::move(observer); }
  /// Called with every byte written into the local screen (for tests).
  void SetWriteObserver(std::function<void(std::string_view)> observer) { write_observer_ = std::move(observer); }
  /// Appends a line to the kit's log.
  void Log(std::string_view message) const;

 private:
  bool FillInput(int timeout_ms);
  void CheckTime();
  void PollStopKeys();
  /// Appends to what goes on the line at the next flush (no frames).
  void QueueForLine(std::string_view bytes);
  void SendFrame(bool resting = false);
  /// The screen as the shorter terminal is to show it, the rows to leave
  /// out chosen anew (never `cursor_row`).
  Screen Fitted(int cursor_row);
  [[noreturn]] void LoseCarrier();

  std::unique_ptr<Line> line_;
  Clock& clock_;
  Random& random_;
  CallInfo info_;
  DoorTimings timings_;
  Screen screen_;
  std::unique_ptr<LocalRenderer> renderer_;  // local mode and UTF-8 callers
  std::unique_ptr<FrameRenderer> frames_;    // ANSI and AVATAR callers
  int terminal_rows_ = Screen::kRows;        // the caller's terminal's height
  std::vector<int> left_out_;                // the rows it is not shown (doorkit/terminal/fit_rows.h)
  bool status_line_off_ = false;             // his status line was turned off for the call
  KeyDecoder decoder_;
  std::deque<int> keys_;
  std::string out_;
  TextFilter* filter_ = nullptr;
  std::function<void(const Screen&)> observer_;
  std::function<void(std::string_view)> write_observer_;
  bool avatar_ = false;
  std::string extension_ = ".ANS";
  bool animation_ = false;
  int64_t start_ms_ = 0;
  int64_t last_key_ms_ = 0;
  uint64_t bytes_sent_ = 0;
  uint64_t bytes_written_ = 0;
  // While a screen file is being sent: its stop keys, the bytes since the
  // last look at the input, and whether a stop key has ended it. With
  // frames, a shown file goes out at the next flush (screen_pending_).
  std::string stop_keys_;
  size_t since_poll_ = 0;
  bool showing_ = false;
  bool stopped_ = false;
  bool screen_pending_ = false;
  bool in_field_ = false;  // EditLine waits for keys: the cursor stays put
  size_t bells_ = 0;  // rings the drawn screen owes the caller
};

}  // namespace doorkit
