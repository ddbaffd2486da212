// The sysop's console for the programs that run without a caller and
// without anyone at the keyboard (the bulletin maker, the finished-game
// remover): clear the screen, place the cursor, set colours, write text and
// wait a moment, as the PC's text console did. Nothing here waits for a key.
//
// On a terminal the 80x25 screen is drawn as the door's local mode draws it
// (UTF-8, PC colours), and delays wait. Anywhere else (a cron job, the BBS's
// event log, a pipe) every line of text that is ended becomes one plain
// UTF-8 line, trailing blanks cut and no codes, printed once for as long as
// its row holds the same text; delays return at once.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "doorkit/base/clock.h"
#include "doorkit/terminal/local_render.h"
#include "doorkit/terminal/screen.h"

namespace doorkit {

class Console {
 public:
  using Output = std::function<void(std::string_view)>;

  /// `terminal`: draw the screen on a terminal through `out`; otherwise
  /// plain lines go to `out`.
  Console(bool terminal, Output out, Clock& clock);
  /// The console on stdout: a terminal when stdout is one.
  static Console OnStdout(Clock& clock);

  /// Blank screen in the current colours, cursor home.
  void ClearScreen();
  /// Cursor to column, row (1-80, 1-25; values beyond are cut).
  void MoveCursor(int column, int row);
  /// 0-15; 16 and more blink and keep the low four bits (140 is blinking 12).
  void SetForeground(int colour);
  /// 0-7 (low three bits kept).
  void SetBackground(int colour);
  /// CP437 text at the cursor; control bytes show as blanks.
  void Write(std::string_view text);
  /// Write, then the line end.
  void WriteLn(std::string_view text = {});
  /// Shows what was written, then waits `ms` milliseconds (on a terminal).
  void Delay(int ms);
  /// Shows the last frame and leaves the terminal in its own colours.
  void Finish();

  bool terminal() const { return terminal_; }
  /// What the console's screen shows.
  const Screen& screen() const { return screen_; }

 private:
  void Show();

  bool terminal_;
  Output out_;
  Clock& clock_;
  Screen screen_;
  LocalRenderer renderer_;
  std::string line_;                                 // plain: the text since the last line end or move
  int line_row_ = 0;                                 // plain: the row it stands on; 0: none
  std::array<std::string, Screen::kRows + 1> printed_;  // plain: the last line printed per row
};

/// The whole life of such a program: runs `work` on the console of stdout
/// and returns its exit code. A run-time error ends it as the kit ends its
/// programs: the screen as it stood, one line "PROGRAM: what (Runtime error
/// n)" on stderr, the same in the kit's log beside the program, and the
/// error's number as exit code.
int RunOnConsole(std::string_view program, const std::function<int(Console&)>& work);

}  // namespace doorkit
