// VEMOKILL, the finished-game remover: deletes the four files of every game
// in the working directory that has ended.
#pragma once

#include <string_view>

namespace doorkit {
class Console;
}

namespace remover {

/// Whether a game record's bytes are a whole game record with a slot at
/// move 26 (the mark of a finished game; one slot is enough).
bool IsFinishedGame(std::string_view record);

/// The whole run in the working directory, with its lines on the console.
/// Returns the exit code; a file that cannot be deleted or read throws
/// doorkit::RuntimeError.
int RunGameRemover(doorkit::Console& console);

}  // namespace remover
