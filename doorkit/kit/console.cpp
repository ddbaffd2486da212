/*
 * Keeps an 80x25 screen in memory and sends it out in one of two ways. On a terminal, writes only
 * change the screen model, and Show sends what the renderer makes of it when Delay or Finish is
 * called. Elsewhere WriteLn prints each ended line as plain text unless its row last held the
 * same. RunOnConsole wraps a program's work in this console and turns exceptions into a message
 * and an exit code.
 */
#include "doorkit/kit/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "doorkit/terminal/codes.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/kit_log.h"
#include "doorkit/kit/kit_start.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {

Console::Console(bool terminal, Output out, Clock& clock)
    : terminal_(terminal), out_(std::move(out)), clock_(clock) {}

Console Console::OnStdout(Clock& clock) {
  return Console(::isatty(STDOUT_FILENO) == 1,
                 [](std::string_view bytes) {
                   std::fwrite(bytes.data(), 1, bytes.size(), stdout);
                   // Flushed each time, so a frame is visible before the delay that follows it.
                   std::fflush(stdout);
                   wait_signal::CountSent(bytes.size());
                 },
                 clock);
}

void Console::ClearScreen() {
  screen_.Feed("\x1b[2J\x1b[H");
  // Text not yet ended by WriteLn is forgotten, but the printed lines are kept, so a redraw of the
  // same text after a clear prints nothing new.
  line_row_ = 0;
  line_.clear();
}

void Console::MoveCursor(int column, int row) {
  column = std::clamp(column, 1, Screen::kColumns);
  row = std::clamp(row, 1, Screen::kRows);
  screen_.Feed("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  line_row_ = 0;
  line_.clear();
}

void Console::SetForeground(int colour) {
  const int old = screen_.attribute();
  // Colour 140 over attribute 0x17 gives 0x10 | 12 | 0x80 = 0x9C: background kept, blink set. A
  // colour below 16 switches blink off.
  const int blink = colour >= 16 ? 0x80 : 0;
  screen_.Feed(AnsiAttributeCode(static_cast<unsigned char>(old),
                                         static_cast<unsigned char>((old & 0x70) | (colour & 15) | blink)));
}

void Console::SetBackground(int colour) {
  const int old = screen_.attribute();
  // The mask 0x8F keeps blink and foreground: colour 4 over 0x9C gives 0xCC.
  screen_.Feed(AnsiAttributeCode(static_cast<unsigned char>(old),
                                         static_cast<unsigned char>((old & 0x8F) | ((colour & 7) << 4))));
}

void Console::Write(std::string_view text) {
  const std::string shown = BlankControls(text);
  // The row is taken at the first write of a line, before the text can move the cursor.
  if (line_row_ == 0) line_row_ = screen_.row();
  line_ += shown;
  screen_.Feed(shown);
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  if (!terminal_) {
    std::string line = line_;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Write has just set the row to 1-25, so slot 0 stays unused.
    std::string& printed = printed_[static_cast<std::size_t>(line_row_)];
    if (!line.empty() && line != printed) out_(Cp437ToUtf8(line) + "\n");
    // Stored even when empty: a blanked row forgets its text, and the same text is printed again
    // if it returns.
    printed = std::move(line);
  }
  line_row_ = 0;
  line_.clear();
  screen_.Feed("\r\n");
}

void Console::Show() {
  if (terminal_) out_(renderer_.Render(screen_));
}

void Console::Delay(int ms) {
  if (terminal_) Show();
  // Called in both modes; only the sleep below depends on a terminal.
  wait_signal::Pause();
  if (!terminal_) return;
  clock_.Sleep(ms);
}

void Console::Finish() {
  if (!terminal_) return;
  Show();
  out_("\x1b[0m");
}

namespace {

/// The end of such a program by a run-time error, in its own words: no door
/// and no BBS are there to go back to. The same line goes to stderr and to
/// the kit's log beside the program.
void Fail(const std::string& program, const std::string& what, int code) {
  const std::string line = program + ": " + what + " (Runtime error " + std::to_string(code) + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
  LogWithoutDoor(ExecutableDir(), 0, line);
}

}  // namespace

int RunOnConsole(std::string_view program, const std::function<int(Console&)>& work) {
  // DOS run-time error number for a failure that is no I/O error.
  constexpr int kUnhandledError = 217;
  wait_signal::Start(ExecutableDir() + kKitLogName);
  const std::string name(program);
  auto clock = MakeSystemClock();
  Console console = Console::OnStdout(*clock);
  try {
    const int code = work(console);
    console.Finish();
    return code;
  } catch (const RuntimeError& error) {
    // Finish comes before Fail, so the last frame and the colour reset are out before the error
    // line follows on stderr.
    console.Finish();
    Fail(name, Cp437ToUtf8(error.detail()), error.exit_code());
    return error.exit_code();
  } catch (const std::exception& error) {
    console.Finish();
    // Any other standard exception carries no run-time error number, so 217 serves as both the
    // reported number and the exit code.
    Fail(name, error.what(), kUnhandledError);
    return kUnhandledError;
  }
}

}  // namespace doorkit
