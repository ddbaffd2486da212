// File names as the door's programs use them on a case-sensitive file system.
//
// Names are matched without regard to case: "GRAPH/main.ANS" finds
// "graph/MAIN.ans". Backslashes in configured paths count as directory
// separators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doorkit {

/// Backslashes to slashes.
std::string NormalizeSeparators(const std::string& path);

/// The existing file or directory whose name matches `path` component by
/// component without regard to case (an exact match is preferred).
/// Returns nullopt when none exists. A hidden name in the working directory
/// (".GAME0001.JNL": the kit's own files) matches only as written.
std::optional<std::string> FindPath(const std::string& path);

/// Where `path` should be opened: the existing match when there is one,
/// otherwise `path` with its directory part matched and its last component
/// as given (so a new file is created with the name the program uses).
std::string ResolvePath(const std::string& path);

/// The names in a directory ("." and ".." left out), in the order the
/// directory gives them; empty when it cannot be read.
std::vector<std::string> DirectoryEntries(const std::string& dir);

/// While one lives, the names in a directory are read from it once: the
/// lookups FindPath makes when a name is not there as written (the
/// case-insensitive ones) and DirectoryEntries answer from that one read;
/// and ReadSharedFile reads each data file once.
/// A name this process makes or removes through the shared-file layer
/// (ForgetDirectoryListings) has the next lookup read the directory again.
/// For one pass of the door that looks up many names (its start, a list of
/// the games); never kept across a wait for a key.
class DirectoryListingScope {
 public:
  DirectoryListingScope();
  ~DirectoryListingScope();
  DirectoryListingScope(const DirectoryListingScope&) = delete;
  DirectoryListingScope& operator=(const DirectoryListingScope&) = delete;
};

/// The directories' names (and files) read in the live scope are out of
/// date: the door changed some.
void ForgetDirectoryListings();

/// A number for the reads of the live scope, new after each
/// ForgetDirectoryListings; 0 while no scope lives. For caches of one pass
/// (ReadSharedFile).
std::uint64_t DirectoryListingPass();

/// The directory of the running program, with a closing slash.
std::string ExecutableDir();
/// The program was started as `argv0`. Where that is a symbolic link to the
/// program itself (a door directory made by `vemofang --setup` links the
/// installed programs), ExecutableDir is the link's directory: the door
/// directory, with its configuration and screens.
void NoteInvokedAs(const std::string& argv0);

}  // namespace doorkit
