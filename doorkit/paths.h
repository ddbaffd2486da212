// File names as the door's programs use them on a case-sensitive file system.
//
// Names are matched without regard to case: "GRAPH/main.ANS" finds
// "graph/MAIN.ans". Backslashes in configured paths count as directory
// separators.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace doorkit {

/// Backslashes to slashes.
std::string NormalizeSeparators(const std::string& path);

/// The existing file or directory whose name matches `path` component by
/// component without regard to case (an exact match is preferred).
/// Returns nullopt when none exists.
std::optional<std::string> FindPath(const std::string& path);

/// Where `path` should be opened: the existing match when there is one,
/// otherwise `path` with its directory part matched and its last component
/// as given (so a new file is created with the name the program uses).
std::string ResolvePath(const std::string& path);

/// The names in a directory ("." and ".." left out), in the order the
/// directory gives them; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);

/// The directory of the running program, with a closing slash.
std::string ExecutableDir();

}  // namespace doorkit
