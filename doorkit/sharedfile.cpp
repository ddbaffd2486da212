// Files shared by the door processes of all nodes: locking, atomic rewrite,
// appends in one write.
//
// A rewrite writes "<dir>/.<name>.<pid>.<n>.tmp", flushes it, locks it and
// renames it over the file; only then is the old inode's lock dropped. A
// process that was waiting on the old inode wakes, sees that the name now
// points elsewhere and waits on the new inode, whose lock the writer still
// holds. So the lock never lapses between a read and its rewrite.
#include "doorkit/sharedfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "doorkit/errors.h"
#include "doorkit/paths.h"

namespace doorkit {
namespace {

void (*g_rewrite_hook)(int step) = nullptr;

void Step(int step) {
  if (g_rewrite_hook != nullptr) g_rewrite_hook(step);
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  std::string dir = DirectoryOf(path);
  std::string prefix = path.rfind('/') == std::string::npos ? std::string() : dir + "/";
  return prefix + "." + BaseName(path) + "." + std::to_string(getpid()) + "." +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

void SyncDirectory(const std::string& path) {
  int dfd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  (void)::fsync(dfd);
  ::close(dfd);
}

int LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Writes all of `data` at the file position; returns 0 or the errno.
int WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Reads the whole file from offset 0; returns 0 or the errno.
int ReadFully(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

void SetErr(int* err, int value) {
  if (err != nullptr) *err = value;
}

}  // namespace

void SetRewriteStepHook(void (*hook)(int step)) { g_rewrite_hook = hook; }

std::optional<LockedFile> LockedFile::Open(const std::string& path, Create create, int* err) {
  for (;;) {
    std::string resolved = ResolvePath(path);
    int flags = O_RDWR | O_CLOEXEC;
    if (create == Create::kIfMissing) flags |= O_CREAT;
    int fd = ::open(resolved.c_str(), flags, 0666);
    if (fd < 0) {
      SetErr(err, errno);
      return std::nullopt;
    }
    int e = LockExclusive(fd);
    if (e != 0) {
      ::close(fd);
      SetErr(err, e);
      return std::nullopt;
    }
    // The name may have been renamed over (or removed) while we waited.
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || (::stat(resolved.c_str(), &named) != 0 && errno != ENOENT)) {
      e = errno;
      ::close(fd);
      SetErr(err, e);
      return std::nullopt;
    }
    if (held.st_nlink > 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      SetErr(err, 0);
      return LockedFile(fd, resolved);
    }
    ::close(fd);
  }
}

LockedFile::LockedFile(LockedFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the flock
}

std::string LockedFile::ReadAll() {
  std::string out;
  int e = ReadFully(fd_, out);
  if (e != 0) ThrowIoError(e, false, "reading " + path_);
  return out;
}

void LockedFile::Rewrite(std::string_view contents) {
  struct stat old {};
  mode_t mode = 0644;
  if (::fstat(fd_, &old) == 0) mode = old.st_mode & 07777;

  std::string temp = TempNameFor(path_);
  int tfd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (tfd < 0) ThrowIoError(errno, true, "creating " + temp);
  auto fail = [&](int e, const char* what) {
    ::close(tfd);
    ::unlink(temp.c_str());
    ThrowIoError(e, true, std::string(what) + " " + temp);
  };
  Step(0);
  if (::fchmod(tfd, mode) != 0) fail(errno, "setting the mode of");
  if (int e = WriteFully(tfd, contents); e != 0) fail(e, "writing");
  Step(1);
  if (::fsync(tfd) != 0) fail(errno, "flushing");
  Step(2);
  // Nobody else can know the temporary name, so this never waits.
  if (int e = LockExclusive(tfd); e != 0) fail(e, "locking");
  if (::rename(temp.c_str(), path_.c_str()) != 0) fail(errno, "renaming");
  Step(3);
  SyncDirectory(path_);
  ::close(fd_);  // releases the old inode; waiters retry on the new one
  fd_ = tfd;
}

void LockedFile::Append(std::string_view contents) {
  if (::lseek(fd_, 0, SEEK_END) < 0) ThrowIoError(errno, true, "seeking in " + path_);
  if (int e = WriteFully(fd_, contents); e != 0) ThrowIoError(e, true, "appending to " + path_);
  if (::fsync(fd_) != 0) ThrowIoError(errno, true, "flushing " + path_);
}

std::optional<std::string> ReadWholeFile(const std::string& path, int* err) {
  std::string resolved = ResolvePath(path);
  int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErr(err, errno);
    return std::nullopt;
  }
  // A directory opens for reading here, but is no file to read: as on DOS,
  // it cannot be opened.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetErr(err, EISDIR);
    return std::nullopt;
  }
  std::string out;
  int e = ReadFully(fd, out);
  ::close(fd);
  if (e != 0) ThrowIoError(e, false, "reading " + resolved);
  SetErr(err, 0);
  return out;
}

std::optional<LockedFile> LockedFile::CreateExclusive(const std::string& path, std::string_view contents,
                                                     int* err) {
  if (FindPath(path)) {
    SetErr(err, EEXIST);
    return std::nullopt;
  }
  // The new file is written and locked under a temporary name, then linked
  // to its own: link() fails with EEXIST if another process won the race,
  // and whoever opens the name afterwards waits for this lock.
  std::string target = ResolvePath(path);
  std::string temp = TempNameFor(target);
  int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetErr(err, errno);
    return std::nullopt;
  }
  int e = ::flock(fd, LOCK_EX) != 0 ? errno : 0;
  if (e == 0) e = WriteFully(fd, contents);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (e == 0 && ::link(temp.c_str(), target.c_str()) != 0) e = errno;
  ::unlink(temp.c_str());
  if (e != 0) {
    ::close(fd);
    SetErr(err, e);
    return std::nullopt;
  }
  SyncDirectory(target);
  SetErr(err, 0);
  return LockedFile(fd, target);
}

bool CreateExclusive(const std::string& path, std::string_view contents, int* err) {
  return LockedFile::CreateExclusive(path, contents, err).has_value();
}

bool AppendShared(const std::string& path, std::string_view contents, int* err) {
  auto file = LockedFile::Open(path, LockedFile::Create::kIfMissing, err);
  if (!file) return false;
  file->Append(contents);
  return true;
}

bool RewriteShared(const std::string& path, std::string_view contents, int* err) {
  auto file = LockedFile::Open(path, LockedFile::Create::kIfMissing, err);
  if (!file) return false;
  file->Rewrite(contents);
  return true;
}

}  // namespace doorkit
