// Data files shared by the door processes of all nodes (the player file,
// the best lists, the game files).
//
// A read-modify-write holds an exclusive advisory lock (flock) on the file
// from its read to its rewrite. A rewrite goes to a temporary file in the
// same directory, is flushed to disk and renamed over the old one, and the
// directory is flushed (as after every link, new name and removal of a data
// file), so a crash leaves the old or the new version, never a torn one, and a reader
// that opens the file without a lock always sees a whole version. Since a
// rewrite replaces the file's inode, taking the lock checks that the locked
// inode is still the one the name points to, and tries again if not. An
// append that fails is cut back to where it began, so a group of lines is
// in the file whole or not at all. Every lock is a flock on a plain file
// (the one lock file below included): the kernel, or a network file
// system's server, drops a dead process's or a dead machine's locks, and no
// file's existence means "locked".
//
// Which lock guards what (every node, on every machine that shares the
// directory, takes the same ones):
//
//   .vemofang.lock      the set of game files: starting a game (the count of
//                       the caller's games, the new number, its four files),
//                       joining one (the count, then the record's lock), the
//                       start-up tidying, VEMOKILL removing a finished game.
//                       Made by the first who needs it, never removed.
//   GAMEnnnn.DAT        one game: every step (move, exchange, gamble, end,
//                       join, time-out) with its journal .GAMEnnnn.JNL and
//                       its appends to GAMEnnnn.LOG/.MSG/.TIM, which are
//                       taken after it.
//   GAMEnnnn.LOG/.MSG/.TIM  each append on its own (under the record's lock).
//   PLAYERS.DAT         the player file: a caller's first call, results.
//   VEMOFANG.MYS/.DET   the best lists.
//   .NAME.<16 hex>.tmp  a rewrite's temporary file, held by its writer from
//                       its creation to its rename: one that can be locked
//                       belongs to nobody.
//
// Order: .vemofang.lock before a record, a record before its companions
// and before PLAYERS.DAT and the best lists.
//
// A data file's name must be a plain file. A symbolic link (dangling or
// not), a directory or a device under that name is never read, written
// through or replaced: the open throws NotPlainFile. Every operation works
// relative to the file's directory (openat and friends), and the last part
// of the name is matched without regard to case (doorkit/files/paths.h).
//
// Temporary files are named ".<name>.<16 hex digits>.tmp", created
// exclusively with a random part and locked from the moment they exist
// until they are renamed into place; one left behind by a killed writer is
// removed by RemoveStaleTemporaryFiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit {

/// A data file's name is a symbolic link or no plain file: refused.
class NotPlainFile : public std::runtime_error {
 public:
  explicit NotPlainFile(std::string path)
      : std::runtime_error(path + " is a symbolic link or no plain file"), path_(std::move(path)) {}
  /// The name as it was asked for.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class LockedFile {
 public:
  enum class Create { kNo, kIfMissing };

  /// Opens and locks the file. Waits for other holders. Returns nullopt when
  /// it cannot be opened (the errno is put in `*err`); with kIfMissing a
  /// missing file is created empty (never truncated when it exists).
  /// Throws NotPlainFile for a link or anything but a plain file.
  static std::optional<LockedFile> Open(const std::string& path, Create create, int* err = nullptr);

  /// Creates `path` with `contents` only if it does not exist yet (any case
  /// of the name counts as existing) and hands it back locked: the file gets
  /// its name only once it is whole, and nobody can lock it before the
  /// holder lets go. Returns nullopt when it exists (EEXIST in `*err`) or
  /// cannot be created.
  static std::optional<LockedFile> CreateExclusive(const std::string& path, std::string_view contents,
                                                   int* err = nullptr);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();  // releases the lock

  /// The whole current contents. An I/O error throws RuntimeError.
  std::string ReadAll();
  /// Replaces the contents atomically (temporary file, fsync, rename,
  /// directory flush); the lock stays held. An I/O error throws
  /// RuntimeError; the old contents stay (a directory that cannot be
  /// flushed after the rename gets them back under the name).
  void Rewrite(std::string_view contents);
  /// Appends in one piece. An I/O error cuts the file back to its old
  /// length and throws RuntimeError.
  void Append(std::string_view contents);
  /// Cuts the file to `length` bytes when it is longer. An I/O error throws
  /// RuntimeError.
  void TruncateTo(long long length);
  /// The file's length now. An I/O error throws RuntimeError.
  long long Size();
  /// Removes the file's name; the lock stays held until the object goes.
  void Remove();
  /// The path actually opened.
  const std::string& path() const { return path_; }

 private:
  LockedFile(int fd, int dir_fd, std::string name, std::string path)
      : fd_(fd), dir_fd_(dir_fd), name_(std::move(name)), path_(std::move(path)) {}
  void Close();
  int fd_ = -1;
  int dir_fd_ = -1;
  std::string name_;  // the last part of the path, as it is on disk
  std::string path_;
};

/// The hidden file in a directory of data files whose lock stands for the
/// whole directory.
inline constexpr const char* kDirectoryLockName = ".vemofang.lock";

/// An exclusive lock on a whole directory of data files, for changes that
/// must see every file of it unchanged meanwhile (starting and joining a
/// game count the caller's games in all of them). It is the lock of the
/// directory's kDirectoryLockName, made if missing.
class DirectoryLock {
 public:
  /// Waits for the lock. Returns nullopt (errno in `*err`) when the
  /// directory or its lock file cannot be opened or locked; a link or no
  /// plain file under the lock file's name throws NotPlainFile.
  static std::optional<DirectoryLock> Take(const std::string& dir = ".", int* err = nullptr);
  DirectoryLock(DirectoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirectoryLock& operator=(DirectoryLock&&) = delete;
  DirectoryLock(const DirectoryLock&) = delete;
  ~DirectoryLock();

 private:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  int fd_;
};

/// The most that is read of a file the sysop or the host provides, by kind.
/// Each lies far above any real file of its kind, so only a planted file
/// (a 1 GB one, a link to /dev/zero) reaches it, and that is refused whole
/// at once instead of filling the memory and holding up the call.
inline constexpr std::size_t kMaxConfigFileBytes = 256 * 1024;  // a configuration: ten lines, under 1 KB
inline constexpr std::size_t kMaxDropFileBytes = 64 * 1024;     // DOOR32.SYS, DORINFOx.DEF: 11 to 13 short lines
inline constexpr std::size_t kMaxScreenFileBytes = 4 * 1024 * 1024;  // a screen file: 5 KB at most so far

/// Reads a whole file without a lock, following links: for files the sysop
/// or the host provides (screen files, configuration, drop files). Returns
/// nullopt when it cannot be opened (errno in `*err`). What is no plain
/// file is never waited on or read: a directory gives EISDIR, a FIFO, a
/// device or a socket ENODEV (opened without waiting, closed unread). A
/// file longer than `max_bytes` gives EFBIG, having read at most one
/// buffer (64 KB) more. An I/O error after the open throws RuntimeError.
std::optional<std::string> ReadWholeFile(const std::string& path, int* err = nullptr,
                                         std::size_t max_bytes = kMaxScreenFileBytes);

/// Reads a whole data file without a lock. As ReadWholeFile, but throws
/// NotPlainFile for a link or anything but a plain file; a file longer than
/// `max_bytes` gives nullopt with EFBIG.
std::optional<std::string> ReadSharedFile(const std::string& path, int* err = nullptr,
                                          std::size_t max_bytes = SIZE_MAX);

/// What is under `path` (not following a link, then what a link points
/// to), for messages: "a directory", "a FIFO", "a character device",
/// "a symbolic link to /dev/null (a character device)", "a dangling
/// symbolic link to gone.lock", "a plain file", "nothing".
std::string DescribeFileAt(const std::string& path);

/// Why ReadWholeFile or ReadSharedFile gave nothing (`err` as they set
/// it), for a log line: "is a FIFO, no plain file", "is larger than 64 KB,
/// more than any such file", or the errno's text.
std::string UnreadableReason(const std::string& path, int err, std::size_t max_bytes);

/// Inside a DirectoryListingScope: reads these data files of the working
/// directory (names as on disk) side by side, on up to kPrefetchThreads
/// threads, so that the ReadSharedFile of each in the same pass takes what
/// was read. On a network file system each file is several round trips to
/// the server, and a client answers many at once. A file that cannot be
/// read this way is left to its ReadSharedFile (and its errors and
/// refusals). Outside a scope it does nothing.
void PrefetchSharedFiles(const std::vector<std::string>& names);
inline constexpr int kPrefetchThreads = 80;

/// Creates `path` with `contents` only if it does not exist yet (any case
/// of the name counts as existing). Returns false when it exists or cannot
/// be created (errno in `*err`: EEXIST when it exists).
bool CreateExclusive(const std::string& path, std::string_view contents, int* err = nullptr);

/// Locks, appends one group of lines in one piece, unlocks. Creates the file
/// when it is missing. Returns false (errno in `*err`) when it cannot be opened.
bool AppendShared(const std::string& path, std::string_view contents, int* err = nullptr);

/// Locks and replaces the whole file atomically, creating it if missing.
/// Returns false (errno in `*err`) when it cannot be opened or created.
bool RewriteShared(const std::string& path, std::string_view contents, int* err = nullptr);

/// Removes a data file's name (a link's name too; never what it points
/// to). Returns false (errno in `*err`) when there was none, it could not
/// be removed, or its removal could not be flushed to the disk.
bool RemoveSharedFile(const std::string& path, int* err = nullptr);

/// 16 random hexadecimal digits, for names no other file has.
std::string RandomDigits();

/// Whether `name` (no directory) is the name of one of this layer's
/// temporary files.
bool IsTemporaryName(std::string_view name);

/// Removes the temporary files in `dir` whose writer is gone: those that
/// can be locked (a writer holds its own locked while it lives) and, so as
/// not to make a writer that has just made one take another, were last
/// changed more than `min_age_seconds` away from now by this machine's
/// clock, before or after it (a time ahead of the clock is no younger).
/// A negative age takes every one whose writer is gone.
/// Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& dir = ".", int min_age_seconds = 60);

/// Test seam: called at each step of LockedFile::Rewrite (0 temporary file
/// created, 1 contents written, 2 flushed, 3 renamed over the file);
/// nullptr for none. Crash tests kill the process from it.
void SetRewriteStepHook(void (*hook)(int step));

/// Test seam: called after each flush of a directory (after a rename, a
/// link, a new name or a removal of a data file) with the directory's
/// descriptor and the flush's result (0 or the errno); what it returns is
/// taken as the result. nullptr for none.
void SetDirectoryFlushHook(int (*hook)(int dir_fd, int result));

/// Test seam: asked before each ReadSharedFile with the path as given; a
/// nonzero errno makes that read fail with it (nullptr: none), as a network
/// file system's EIO, ESTALE or ENOTCONN would.
void SetReadFailureForTesting(int (*fail)(const std::string& path));

/// Test seam: called (on the waiting thread) each time a lock is held by
/// someone else and the taker is about to wait for it; nullptr for none.
/// Programs with the kit's wait signal also write an L record then.
void SetLockWaitHook(void (*hook)());

}  // namespace doorkit
