/*
 * Runs an editor on the sysop's own terminal and supplies the screen and saving steps it is built
 * from. RunEditor answers the standard options, checks the terminal, builds a Door on standard
 * input and output, hands it to the caller's function and turns exceptions into an exit code.
 * Inside that function the helpers take over: EditField reads a line, SaveUnderLock carries a
 * change back to the file and returns the text to show, and the small ones place, pad or hold
 * text. No state is kept here between calls.
 */
#include "utilities/sysop/sysop_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "doorkit/base/clock.h"
#include "doorkit/terminal/colours.h"
#include "doorkit/terminal/cp437.h"
#include "doorkit/kit/not_plain_file.h"
#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/files/kit_log.h"
#include "doorkit/line/line.h"
#include "doorkit/kit/options.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/sharedfile.h"
#include "doorkit/files/wait_signal.h"

namespace sysop {

using namespace doorkit::colours;

namespace {

// The refusal in TerminalRefusal and the usage texts spell out 80 x 25 themselves, so a change
// here has to be made there too.
constexpr int kMinColumns = 80;
constexpr int kMinRows = 25;
// The longest a session may last (the kit's longest call, a day); no idle
// limit short of that, the sysop may think as long as he likes.
constexpr int kSessionMinutes = 1440;

// DOS run-time error numbers for failures that are no I/O error.
constexpr int kHeapOverflow = 203;
constexpr int kUnhandledError = 217;

// A short write goes on with the rest; an error ends the loop without a report.
void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return;
    doorkit::wait_signal::CountSent(static_cast<size_t>(n));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string TerminalRefusal(std::string_view program, int input_fd, int output_fd) {
  const std::string name(program);
  if (isatty(input_fd) != 1)
    return name + " läuft nur an einem Terminal: die Standardeingabe ist keins.";
  if (isatty(output_fd) != 1)
    return name + " läuft nur an einem Terminal: die Standardausgabe ist keins.";
  struct winsize size {};
  // The size counts only when the query succeeds and both numbers are above zero: 79 x 25 is
  // refused, 80 x 25 passes, and so does 0 x 0.
  if (ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < kMinColumns || size.ws_row < kMinRows))
    return name + " braucht ein Terminal von mindestens 80 x 25 Zeichen; dieses hat " +
           std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) + ".";
  return {};
}

namespace {

// What --help says of each editor after its usage line.
std::string_view EditorUsage(std::string_view program) {
  // Any name but VEMOEDIT gets the player-file text, so a further editor needs a branch of its own
  // here.
  if (program == "VEMOEDIT")
    return "  The game editor, on the sysop's own terminal (80 x 25 or more), in the door directory:\n"
           "  lists the games, retypes one slot of a game. Game number 0 ends it.\n";
  return "  The player-file editor, on the sysop's own terminal (80 x 25 or more), in the door\n"
         "  directory: lists every player, retypes one player's name and statistics. 0 ends it.\n";
}

}  // namespace

int RunEditor(std::string_view program, const std::vector<std::string>& args,
              const std::function<void(doorkit::Door&)>& run) {
  if (!args.empty()) doorkit::NoteInvokedAs(args[0]);
  doorkit::wait_signal::Start(doorkit::ExecutableDir() + doorkit::kKitLogName);
  const std::string name(program);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string usage = "Aufruf: " + lower + " [--no-pause] [--help] [--version]\n" + std::string(EditorUsage(program));
  // Answered before the terminal is checked, so --help also works with its output sent to a pipe.
  if (const auto answered = doorkit::AnswerStandardOptions(args, lower, usage, {"--no-pause"})) return *answered;
  bool no_pause = false;
  for (size_t i = 1; i < args.size(); ++i) no_pause = no_pause || args[i] == "--no-pause";
  if (std::string refusal = TerminalRefusal(program, STDIN_FILENO, STDOUT_FILENO); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 1;
  }

  doorkit::CallInfo info;
  info.program_dir = doorkit::ExecutableDir();
  info.log_path = info.program_dir + doorkit::kKitLogName;
  info.log_name = name;
  info.minutes_left = kSessionMinutes;
  doorkit::DoorTimings timings;
  timings.idle_limit_ms = kSessionMinutes * 60 * 1000;
  timings.no_pause = no_pause;
  auto clock = doorkit::MakeSystemClock();
  auto random = doorkit::MakeRandom();

  int code = 0;
  std::string failure;  // told on standard error once the terminal is back
  {
    // The clock and the random source are declared outside this block because the Door is given
    // references to them and must go first.
    doorkit::Door door(doorkit::MakeStdioLine(true), *clock, *random, info, timings);
    // In the program's own words, as the unattended programs say it: there
    // is no door and no BBS to go back to.
    auto fail = [&](int exit_code, const std::string& what) {
      // Logs at once, while the Door still exists, but keeps the text for standard error until the
      // block has ended and the screen is given back.
      code = exit_code;
      failure = name + ": " + what + " (Runtime error " + std::to_string(exit_code) + ")";
      door.Log(failure);
    };
    try {
      run(door);
      // Inside the try, so that a failure in sending the last output is handled like one in the
      // editor itself.
      door.Flush();
    } catch (const doorkit::RuntimeError& error) {
      fail(error.exit_code(), doorkit::Cp437ToUtf8(error.detail()));
    } catch (const doorkit::EndProgram& end) {
      code = end.exit_code();  // the terminal went away: nothing to tell it
    } catch (const std::bad_alloc&) {
      // Must stand before std::exception, its base class, or running out of memory would end with
      // 217 instead of 203.
      fail(kHeapOverflow, "out of memory");
    } catch (const std::exception& error) {
      fail(kUnhandledError, error.what());
    }
  }  // the Door and its line go: the terminal has its old settings again
  if (isatty(STDOUT_FILENO) == 1) WriteOut("\x1b[0m\r\n");
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  return code;
}

std::string EditField(doorkit::Door& door, std::string_view value, int length, std::string_view allowed) {
  // Kept for comparison at the end: if the text still equals it, the original bytes go back. With
  // a control byte between A and B the field shows "A B"; left alone it returns the control byte,
  // but changed to "A BC" it returns the blank.
  const std::string shown = doorkit::BlankControls(value);
  std::string text = shown;
  const int width = std::max(length, static_cast<int>(text.size()));
  door.EditLine(text, width, allowed, "\r", ' ');
  return text == shown ? std::string(value) : text;
}

// The lock is held from Open until `file` goes out of scope, so no other holder of it can write
// between ReadAll and Rewrite.
std::string SaveUnderLock(doorkit::Door& door, std::string_view program, const std::string& path,
                          std::string_view changed_line,
                          const std::function<std::optional<std::string>(std::string_view now)>& change,
                          const std::function<void(doorkit::LockedFile&)>& first) {
  std::string failure;
  try {
    int err = 0;
    auto file = doorkit::LockedFile::Open(path, doorkit::LockedFile::Create::kNo, &err);
    if (!file) {
      if (err == ENOENT) return std::string(changed_line);  // removed meanwhile
      failure = std::strerror(err);
    } else {
      // Comes before ReadAll so that `change` sees what `first` did to the file. That work is
      // already done even if `change` then returns nullopt.
      if (first) first(*file);
      std::optional<std::string> contents = change(file->ReadAll());
      if (!contents) return std::string(changed_line);
      file->Rewrite(*contents);
      return {};
    }
  } catch (const doorkit::NotPlainFile& refused) {
    door.Log(std::string(program) + ": " + refused.what() + ": refused");
    return doorkit::NotPlainFileMessage(refused);
  } catch (const doorkit::RuntimeError& error) {
    failure = error.detail();
  }
  // Reached by a failed open, with the system's error text, and by a RuntimeError, with its
  // detail; the other outcomes have returned above.
  door.Log(std::string(program) + ": " + path + " not saved: " + failure);
  return "Speichern fehlgeschlagen - " + path + " bleibt unveraendert";
}

// Text already as long as `width` or longer comes back uncut; "ab" with 5 gets three blanks.
std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// The pause has to come first: dropping keys before it would leave those typed during it for the
// next prompt.
void ShowFor(doorkit::Door& door, int ms) {
  door.Pause(ms);
  door.DropTypedAhead();
}

void ShowThenGoOn(doorkit::Door& door, int ms) {
  door.Pause(ms);
  door.DropTypedEnters();
}

// Sets no colour: the text takes the one last chosen, which is why ShowEnding sets one before each
// call.
void At(doorkit::Door& door, int column, int row, std::string_view text) {
  door.MoveCursor(column, row);
  door.Write(text);
}

void ShowEnding(doorkit::Door& door, std::string_view title, std::string_view program) {
  door.ClearScreen();
  door.SetForeground(kYellow);  // yellow
  At(door, 2, 2, title);
  door.SetForeground(kLightGreen);  // light green
  At(door, 2, 20, "Utility " + std::string(program) + " beendet");
  door.Pause(1000);
}

}  // namespace sysop
