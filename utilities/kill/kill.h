// VEMOKILL, the finished-game remover: deletes the four files of every game
// in the working directory that has ended.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace doorkit {
class Console;
}

// The folder's library, kill_tool: a namespace `kill` would clash with
// kill(2), which <signal.h> declares in the global namespace.
namespace kill_tool {

/// Whether any whole 34-byte record of a game record's bytes has move 26
/// (the mark of a finished game; one slot is enough).
bool HasGameOverSlot(std::string_view record);
/// A whole game record with a slot at move 26: a game to delete.
bool IsFinishedGame(std::string_view record);

/// The whole run in the working directory, with its lines on the console.
/// A finished game whose record is no whole game record is left and named,
/// on the console and through `log` (a line for the kit's log). Returns the
/// exit code; a file that cannot be deleted or read throws
/// doorkit::RuntimeError.
int RunGameRemover(doorkit::Console& console, const std::function<void(const std::string&)>& log);

}  // namespace kill_tool
