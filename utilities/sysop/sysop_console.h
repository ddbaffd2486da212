// The sysop's own terminal as screen and keyboard of the sysop's programs
// (the game editor and the player-file editor).
//
// They start no call: no drop file, no line to a caller, no configuration.
// A Door on the local stdio line draws its 80x25 screen model on the
// terminal as UTF-8 and reads the keys raw; the terminal is given back as it
// was at every end (a hang-up or SIGTERM ends the program in order, SIGINT,
// SIGQUIT and crashes restore it on the way out).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit {
class Door;
class LockedFile;
}

namespace sysop {

/// Why `program` cannot run on the terminal it was started on, as a line
/// for the sysop (standard input or output is no terminal, or its window is
/// smaller than 80 x 25); empty when it can. A terminal that reports no
/// size at all is taken as it is.
std::string TerminalRefusal(std::string_view program, int input_fd, int output_fd);

/// Runs `run` on a Door on the sysop's terminal and returns the program's
/// exit code: 0 at its regular end and when the terminal goes away; 1 when
/// it refuses to start (the reason on standard error); the DOS error number
/// of an I/O error that ended it (logged in DOORKIT.LOG beside the program
/// and told on standard error). `args` are main's (args[0] the program);
/// the only option is the kit's --no-pause (every pause returns at once,
/// for scripted runs).
int RunEditor(std::string_view program, const std::vector<std::string>& args,
              const std::function<void(doorkit::Door&)>& run);

/// Edits `value` at the cursor with EditLine (Enter ends, blank as fill) in
/// a field of `length` cells and returns the text as left. A value longer
/// than the field gets a field as long as itself, so it is shown whole and
/// comes back exactly when left alone; control bytes in it are shown as
/// blanks, and come back as they were when the field is left alone.
std::string EditField(doorkit::Door& door, std::string_view value, int length, std::string_view allowed);

/// Saves a change to one record of the shared data file `path`: takes the
/// file's lock, reads it, lets `change` make the new contents from what the
/// file holds now (nullopt when the record being edited is no longer as it
/// was read), replaces the file atomically and lets go of the lock. Returns
/// the line to tell the sysop: empty when saved (or nothing was to be
/// written), `changed_line` when the record changed meanwhile or the file
/// is gone, "Speichern fehlgeschlagen - <file> bleibt unveraendert" when it
/// could not be opened or written (the old file stays; the reason goes to
/// the kit's log, headed by `program`), and the refusal of a link or no
/// plain file.
/// `first`, when given, runs on the locked file before it is read: what the
/// door's programs owe that file first (a game's step a killed door left
/// half done, a finished game's results waiting for the player file).
std::string SaveUnderLock(doorkit::Door& door, std::string_view program, const std::string& path,
                          std::string_view changed_line,
                          const std::function<std::optional<std::string>(std::string_view now)>& change,
                          const std::function<void(doorkit::LockedFile&)>& first = {});

/// Lets a message stand for `ms` milliseconds; keys typed meanwhile are
/// thrown away, so that none of them answers the next prompt.
void ShowFor(doorkit::Door& door, int ms);
/// Shows what stands for `ms` milliseconds; Enters typed meanwhile (pressed
/// once too often) are thrown away, any other key answers the next prompt.
void ShowThenGoOn(doorkit::Door& door, int ms);

/// Writes `text` at (`column`, `row`).
void At(doorkit::Door& door, int column, int row, std::string_view text);

/// The last screen of an editor: its `title` in yellow, "Utility <program>
/// beendet" in light green, a second to read it.
void ShowEnding(doorkit::Door& door, std::string_view title, std::string_view program);

/// `text` followed by blanks up to `width` characters.
std::string Padded(std::string_view text, std::size_t width);

}  // namespace sysop
