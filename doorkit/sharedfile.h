// Files shared by the door processes of all nodes.
//
// A read-modify-write holds an exclusive advisory lock (flock) on the file
// from its read to its rewrite. A rewrite goes to a temporary file in the
// same directory, is flushed to disk and renamed over the old one, so a
// crash leaves the old or the new version, never a torn one, and a reader
// that opens the file without a lock always sees a whole version. Since a
// rewrite replaces the file's inode, taking the lock checks that the locked
// inode is still the one the name points to, and tries again if not. There
// are no lock files: the kernel drops a dead process's locks.
//
// Names are matched without regard to case (doorkit/paths.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace doorkit {

class LockedFile {
 public:
  enum class Create { kNo, kIfMissing };

  /// Opens and locks the file. Waits for other holders. Returns nullopt when
  /// it cannot be opened (the errno is put in `*err`); with kIfMissing a
  /// missing file is created empty (never truncated when it exists).
  static std::optional<LockedFile> Open(const std::string& path, Create create, int* err = nullptr);

  /// Creates `path` with `contents` only if it does not exist yet (any case
  /// of the name counts as existing) and hands it back locked: nobody can
  /// open and lock the new file before the holder lets go. Returns nullopt
  /// when it exists (EEXIST in `*err`) or cannot be created.
  static std::optional<LockedFile> CreateExclusive(const std::string& path, std::string_view contents,
                                                   int* err = nullptr);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();  // releases the lock

  /// The whole current contents. An I/O error throws RuntimeError.
  std::string ReadAll();
  /// Replaces the contents atomically (temporary file, fsync, rename); the
  /// lock stays held. An I/O error throws RuntimeError; the old file stays.
  void Rewrite(std::string_view contents);
  /// Appends in one write. An I/O error throws RuntimeError.
  void Append(std::string_view contents);
  /// The path actually opened.
  const std::string& path() const { return path_; }

 private:
  LockedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

/// Reads a whole file without a lock. Returns nullopt when it cannot be
/// opened (errno in `*err`); an I/O error after the open throws RuntimeError.
std::optional<std::string> ReadWholeFile(const std::string& path, int* err = nullptr);

/// Creates `path` with `contents` only if it does not exist yet (any case
/// of the name counts as existing). Returns false when it exists or cannot
/// be created (errno in `*err`: EEXIST when it exists).
bool CreateExclusive(const std::string& path, std::string_view contents, int* err = nullptr);

/// Locks, appends one group of lines in one write, unlocks. Creates the file
/// when it is missing. Returns false (errno in `*err`) when it cannot be opened.
bool AppendShared(const std::string& path, std::string_view contents, int* err = nullptr);

/// Locks and replaces the whole file atomically, creating it if missing.
/// Returns false (errno in `*err`) when it cannot be opened or created.
bool RewriteShared(const std::string& path, std::string_view contents, int* err = nullptr);

/// Test seam: called at each step of LockedFile::Rewrite (0 temporary file
/// created, 1 contents written, 2 flushed, 3 renamed over the file);
/// nullptr for none. Crash tests kill the process from it.
void SetRewriteStepHook(void (*hook)(int step));

}  // namespace doorkit
