// VEMOKILL, the finished-game remover: deletes the four files of every game
// in the working directory that has ended.
#pragma once

#include <string_view>

namespace doorkit {
class Console;
}

// The folder's library, kill_tool: a namespace `kill` would clash with
// kill(2), which <signal.h> declares in the global namespace.
namespace kill_tool {

/// Whether a game record's bytes are a whole game record with a slot at
/// move 26 (the mark of a finished game; one slot is enough).
bool IsFinishedGame(std::string_view record);

/// The whole run in the working directory, with its lines on the console.
/// Returns the exit code; a file that cannot be deleted or read throws
/// doorkit::RuntimeError.
int RunGameRemover(doorkit::Console& console);

}  // namespace kill_tool
