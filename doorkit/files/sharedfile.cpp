// Shared data files: locking, atomic rewrites, whole appends, no links.
//
// A rewrite creates "<dir>/.<name>.<random>.tmp" exclusively and locks it at
// once, writes and flushes it and renames it over the file; only then is the
// old inode's lock dropped. A process that was waiting on the old inode
// wakes, sees that the name now points elsewhere and waits on the new inode,
// whose lock the writer still holds. So the lock never lapses between a read
// and its rewrite, and a temporary file is locked for as long as its writer
// lives: one that can be locked belongs to nobody.
#include "doorkit/files/sharedfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "doorkit/base/errors.h"
#include "doorkit/files/paths.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {
namespace {

void (*g_rewrite_hook)(int step) = nullptr;
std::atomic<void (*)()> g_lock_wait_hook{nullptr};
std::atomic<int (*)(int, int)> g_flush_hook{nullptr};

void Step(int step) {
  if (g_rewrite_hook != nullptr) g_rewrite_hook(step);
}

void SetErr(int* err, int value) {
  if (err != nullptr) *err = value;
}

/// Closes a descriptor on every way out of a scope, unless released.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

/// Where a data file lives: its directory, open, and its name in there (in
/// the case it has on disk, when it exists in any case).
struct Place {
  Fd dir;  // AT_FDCWD for the working directory
  std::string name;
  std::string path;  // directory and name, for messages
  bool found = false;  // the name was there (in any case) when looked up
  bool exact_first = false;  // not looked up: the name as written is opened first
};

/// The directory and name of `path`; false (errno in `*err`) when the
/// directory cannot be opened. The working directory, where the door keeps
/// its files, is not opened again for each file (on a network file system
/// every open is a round trip to the server).
bool Locate(const std::string& path, Place& place, int* err, bool exact_first = false) {
  // A name in the working directory that is to be opened, not made: opened
  // as written, and looked up in any case only when that is not there (a
  // look-up first would be one more round trip on a network file system).
  if (exact_first && !path.empty() && path.find_first_of("/\\") == std::string::npos && path != "." && path != "..") {
    place.name = place.path = path;
    place.found = place.exact_first = true;
    place.dir.reset(AT_FDCWD);
    return true;
  }
  const std::optional<std::string> found = FindPath(path);
  const std::string resolved = found ? *found : ResolvePath(path);
  place.found = found.has_value();
  const size_t slash = resolved.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
  place.name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  place.path = resolved;
  if (place.name.empty() || place.name == "." || place.name == "..") {
    SetErr(err, EISDIR);
    return false;
  }
  if (dir == ".") {
    place.dir.reset(AT_FDCWD);
    return true;
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetErr(err, errno);
    return false;
  }
  place.dir.reset(fd);
  return true;
}

/// openat() that gets past a name another machine renamed over: a network
/// file system's client may still hold the name for the old, removed file
/// (FUSE: until its entry timeout, a second on GlusterFS), and opening that
/// fails with ESTALE. A read of the directory brings its names up to date
/// (FUSE's readdirplus), and the open is tried again.
int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
  for (int attempt = 0;; ++attempt) {
    const int fd = ::openat(dir, name, flags, mode);
    if (fd >= 0 || errno != ESTALE || attempt == 50) return fd;
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return -1;
    if (DIR* d = ::fdopendir(listing)) {
      while (::readdir(d) != nullptr) {
      }
      ::closedir(d);
    } else {
      ::close(listing);
    }
  }
}

bool Refresh(int fd, struct stat* st = nullptr);

/// Opens a data file in its directory without following a link. Returns
/// the descriptor, or -1 with the errno in `*err`; a link or anything but
/// a plain file throws NotPlainFile (`asked` names it).
int OpenPlain(Place& place, int flags, const std::string& asked, int* err, off_t* size = nullptr) {
  struct stat st {};
  int fd = -1;
  for (int attempt = 0;; ++attempt) {
    fd = OpenAt(place.dir.get(), place.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT && place.exact_first) {
      // Not there as written: perhaps in another case.
      place.exact_first = false;
      const std::optional<std::string> found = FindPath(asked);
      place.found = found.has_value();
      if (found && *found != place.name) {
        place.name = place.path = *found;
        --attempt;
        continue;
      }
      errno = ENOENT;
    }
    if (fd < 0) {
      const int e = errno;
      if (e == ELOOP || e == EISDIR || e == ENXIO) throw NotPlainFile(asked);
      SetErr(err, e);
      return -1;
    }
    // Its attributes as the server has them: the length another machine
    // left. Gone already (another machine renamed a new file over it, ESTALE):
    // the name is opened again.
    if (Refresh(fd, &st)) break;
    ::close(fd);
    if (attempt == 50) {
      SetErr(err, ESTALE);
      return -1;
    }
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw NotPlainFile(asked);
  }
  if (size != nullptr) *size = st.st_size;
  // Plain files do not block; the flag only kept a planted FIFO from doing so.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int LockExclusive(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) {
    if (auto hook = g_lock_wait_hook.load()) hook();
    wait_signal::LockWait();
  }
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

// Reads the whole file from offset 0; returns 0 or the errno. With the
// length the file had a moment ago (`known`), a read that ends there with
// room to spare is taken for the end, which spares a read (a round trip on
// a network file system) that would find nothing more.
// More than `max` bytes give EFBIG, having read at most one buffer past it.
int ReadFully(int fd, std::string& out, off_t known = -1, size_t max = SIZE_MAX) {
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
    if (out.size() + static_cast<size_t>(n) > max) {
      out.clear();
      return EFBIG;
    }
    out.append(buffer, static_cast<size_t>(n));
    offset += n;
    if (offset == known && static_cast<size_t>(n) < sizeof buffer) return 0;
  }
}

uint64_t RandomPart() {
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  // No entropy yet (very early boot): time, process and a counter still
  // differ between tries, and the exclusive create settles any clash.
  static std::atomic<uint64_t> counter{0};
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<uint64_t>(ts.tv_nsec) << 20) ^ (static_cast<uint64_t>(ts.tv_sec) << 40) ^
         (static_cast<uint64_t>(::getpid()) << 8) ^ counter.fetch_add(0x9E3779B97F4A7C15u);
}

constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kRandomDigits = 16;

}  // namespace

std::string RandomDigits() {
  static constexpr char kHex[] = "0123456789abcdef";
  uint64_t r = RandomPart();
  std::string digits(kRandomDigits, '0');
  for (size_t i = 0; i < kRandomDigits; ++i, r >>= 4) digits[i] = kHex[r & 15];
  return digits;
}

namespace {

bool NameHolds(int dir, const std::string& name, int fd);

std::string TempName(const std::string& name) { return "." + name + "." + RandomDigits() + std::string(kTempSuffix); }

/// Creates a new temporary file for `name` in `dir` and locks it before
/// anything is written. Returns the descriptor (name in `temp`), or -1 with
/// the errno.
int CreateTemp(int dir, const std::string& name, mode_t mode, std::string& temp, int* err) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = TempName(name);
    int fd = ::openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      SetErr(err, errno);
      return -1;
    }
    if (int e = LockExclusive(fd); e != 0) {
      ::close(fd);
      ::unlinkat(dir, temp.c_str(), 0);
      SetErr(err, e);
      return -1;
    }
    // Between its creation and its lock the file was free to take: a tidy-up
    // (on another machine, whose clock may run ahead) may have removed it
    // as a left-over. Then take another one.
    if (!NameHolds(dir, temp, fd)) {
      ::close(fd);
      continue;
    }
    return fd;
  }
  SetErr(err, EEXIST);
  return -1;
}

/// Asks the file system for the file's attributes again. A network file
/// system's client may answer from attributes it keeps for a while (FUSE
/// mounts of GlusterFS: a second), which after another machine's append
/// hold the old length: reads would stop short and an append would land
/// on that machine's lines. A forced statx also refreshes the length the
/// kernel reads and seeks by. False when the inode is gone (ESTALE).
bool Refresh(int fd, struct stat* st) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) != 0) {
    if (errno == ESTALE || errno == ENOENT) return false;
    // No statx here: plain fstat, which local file systems answer freshly.
    struct stat local {};
    if (::fstat(fd, &local) != 0) return false;
    if (st != nullptr) *st = local;
    return true;
  }
  if (st != nullptr) {
    *st = {};
    st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->st_ino = sx.stx_ino;
    st->st_nlink = sx.stx_nlink;
    st->st_mode = sx.stx_mode;
    st->st_size = static_cast<off_t>(sx.stx_size);
    st->st_mtime = sx.stx_mtime.tv_sec;
  }
  return true;
}

/// Whether the name in `dir` still points to the inode of `fd`. The name
/// is opened, not looked at with stat: a network file system's client may
/// keep what a name pointed to for a while (FUSE: the entry timeout) and
/// answer stat from that after another machine renamed a new file over it,
/// while an open of the old, removed inode fails at the server (ESTALE)
/// and the kernel looks the name up afresh.
bool NameHolds(int dir, const std::string& name, int fd) {
  struct stat held {}, named {};
  if (!Refresh(fd, &held) || held.st_nlink == 0) return false;
  Fd now(OpenAt(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (now.get() < 0 || ::fstat(now.get(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool IsHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return !s.empty();
}

bool IsDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

/// The working directory, open for flushing. Data files in it are reached
/// by name (AT_FDCWD), but fsync() wants a directory of its own: it is
/// opened once and kept for as long as the process stays in it (getcwd()
/// asks the kernel only, no file system round trip).
struct WorkingDirectory {
  std::mutex mutex;
  int fd = -1;
  std::string path;
};
WorkingDirectory& TheWorkingDirectory() {
  static WorkingDirectory wd;
  return wd;
}

/// Puts the directory's names on the disk after a rename, link, creation or
/// removal in it; 0 or the errno. A file system that cannot flush a
/// directory (EINVAL, ENOTSUP) keeps its names without being asked.
int FlushDirectory(int dir_fd) {
  WorkingDirectory& wd = TheWorkingDirectory();
  std::unique_lock<std::mutex> held(wd.mutex, std::defer_lock);
  int result = 0;
  bool keep = true;
  if (dir_fd == AT_FDCWD) {
    held.lock();
    std::vector<char> buffer(4096);
    const char* now = ::getcwd(buffer.data(), buffer.size());
    keep = now != nullptr;  // where the process is cannot be told: not kept
    if (wd.fd >= 0 && (!keep || wd.path != now)) {
      ::close(wd.fd);
      wd.fd = -1;
    }
    if (wd.fd < 0) {
      wd.fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (wd.fd < 0) result = errno;
      wd.path = keep ? now : "";
    }
    dir_fd = wd.fd;
  }
  if (dir_fd >= 0 && ::fsync(dir_fd) != 0) result = errno;
  if (auto hook = g_flush_hook.load()) result = hook(dir_fd, result);
  if (!keep && wd.fd >= 0) {
    ::close(wd.fd);
    wd.fd = -1;
  }
  return result == EINVAL || result == ENOTSUP || result == EOPNOTSUPP ? 0 : result;
}

/// Writes `contents` to a new temporary file beside `name` in `dir`, flushes
/// it and renames it over `name`. Returns the new file's descriptor, locked;
/// or -1, with the errno in `*err` and what failed in `*what` (then nothing
/// is left of the temporary file). `steps` calls the rewrite's test seam.
int ReplaceContents(int dir, const std::string& name, std::string_view contents, mode_t mode, bool steps,
                    int* err, std::string* what) {
  std::string temp;
  int tfd = CreateTemp(dir, name, 0600, temp, err);
  if (tfd < 0) {
    *what = "creating a temporary file";
    return -1;
  }
  auto fail = [&](int e, const char* failed) {
    ::close(tfd);
    ::unlinkat(dir, temp.c_str(), 0);
    SetErr(err, e);
    *what = std::string(failed) + " " + temp;
    return -1;
  };
  if (steps) Step(0);
  if (::fchmod(tfd, mode) != 0) return fail(errno, "setting the mode of");
  if (int e = WriteFully(tfd, contents); e != 0) return fail(e, "writing");
  if (steps) Step(1);
  if (::fsync(tfd) != 0) return fail(errno, "flushing");
  if (steps) Step(2);
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return fail(errno, "renaming");
  return tfd;
}

}  // namespace

void SetRewriteStepHook(void (*hook)(int step)) { g_rewrite_hook = hook; }
void SetLockWaitHook(void (*hook)()) { g_lock_wait_hook = hook; }
void SetDirectoryFlushHook(int (*hook)(int dir_fd, int result)) { g_flush_hook = hook; }

// ---- LockedFile ---------------------------------------------------------------

std::optional<LockedFile> LockedFile::Open(const std::string& path, Create create, int* err) {
  for (;;) {
    Place place;
    if (!Locate(path, place, err, create == Create::kNo)) return std::nullopt;
    int flags = O_RDWR;
    if (create == Create::kIfMissing) flags |= O_CREAT;
    // A name that is not there yet may be made by the open.
    const bool new_name = create == Create::kIfMissing && ::faccessat(place.dir.get(), place.name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
    Fd fd(OpenPlain(place, flags, path, err));
    if (fd.get() < 0) return std::nullopt;
    if (new_name) {
      ForgetDirectoryListings();
      // The new name on the disk before anything is written under it.
      if (int e = FlushDirectory(place.dir.get()); e != 0) {
        SetErr(err, e);
        return std::nullopt;
      }
    }
    if (int e = LockExclusive(fd.get()); e != 0) {
      SetErr(err, e);
      return std::nullopt;
    }
    // The name may have been renamed over (or removed) while we waited.
    if (NameHolds(place.dir.get(), place.name, fd.get())) {
      SetErr(err, 0);
      return LockedFile(fd.release(), place.dir.release(), std::move(place.name), std::move(place.path));
    }
  }
}

std::optional<LockedFile> LockedFile::CreateExclusive(const std::string& path, std::string_view contents,
                                                     int* err) {
  if (FindPath(path)) {
    SetErr(err, EEXIST);
    return std::nullopt;
  }
  Place place;
  if (!Locate(path, place, err)) return std::nullopt;
  // Written and locked under a temporary name, then linked to its own:
  // linkat() fails with EEXIST if another process won the race (or any
  // entry, a link too, has the name), and whoever opens the name afterwards
  // waits for this lock.
  std::string temp;
  Fd fd(CreateTemp(place.dir.get(), place.name, 0666, temp, err));
  if (fd.get() < 0) return std::nullopt;
  int e = WriteFully(fd.get(), contents);
  if (e == 0 && ::fsync(fd.get()) != 0) e = errno;
  if (e == 0 && ::linkat(place.dir.get(), temp.c_str(), place.dir.get(), place.name.c_str(), 0) != 0) e = errno;
  ::unlinkat(place.dir.get(), temp.c_str(), 0);
  if (e != 0) {
    SetErr(err, e);
    return std::nullopt;
  }
  ForgetDirectoryListings();
  if (e = FlushDirectory(place.dir.get()); e != 0) {
    // Not on the disk for sure: not made. The name is still this file
    // (nobody else can have taken its lock).
    ::unlinkat(place.dir.get(), place.name.c_str(), 0);
    FlushDirectory(place.dir.get());
    SetErr(err, e);
    return std::nullopt;
  }
  SetErr(err, 0);
  return LockedFile(fd.release(), place.dir.release(), std::move(place.name), std::move(place.path));
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : fd_(other.fd_), dir_fd_(other.dir_fd_), name_(std::move(other.name_)), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.dir_fd_ = -1;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    dir_fd_ = other.dir_fd_;
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    other.fd_ = -1;
    other.dir_fd_ = -1;
  }
  return *this;
}

LockedFile::~LockedFile() { Close(); }

void LockedFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  if (dir_fd_ >= 0) ::close(dir_fd_);
  fd_ = dir_fd_ = -1;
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

  int err = 0;
  std::string what;
  const int tfd = ReplaceContents(dir_fd_, name_, contents, mode, true, &err, &what);
  if (tfd < 0) ThrowIoError(err, true, what + " for " + path_);
  ForgetDirectoryListings();  // what this pass read of it is old now
  Step(3);
  const int flushed = FlushDirectory(dir_fd_);
  int now = tfd;
  if (flushed != 0) {
    // The new version has its name but perhaps not on the disk. Like any
    // other failed rewrite this one leaves the old contents (from the old
    // file, still open) under the name, so that whoever goes back on the
    // error goes back to what is there.
    std::string before;
    if (ReadFully(fd_, before) == 0) {
      std::string ignored;
      if (const int back = ReplaceContents(dir_fd_, name_, before, mode, false, &err, &ignored); back >= 0) {
        ::close(tfd);
        now = back;
        FlushDirectory(dir_fd_);
      }
    }
  }
  ::close(fd_);  // releases the old inode; waiters retry on the new one
  fd_ = now;
  if (flushed != 0) ThrowIoError(flushed, true, "flushing the directory of " + path_);
}

void LockedFile::Append(std::string_view contents) {
  ForgetDirectoryListings();  // what this pass read of it is old now
  const off_t start = ::lseek(fd_, 0, SEEK_END);
  if (start < 0) ThrowIoError(errno, true, "seeking in " + path_);
  int e = WriteFully(fd_, contents);
  if (e == 0 && ::fsync(fd_) != 0) e = errno;
  if (e != 0) {
    // Whole or not at all: what got in of this group goes again.
    while (::ftruncate(fd_, start) != 0 && errno == EINTR) {
    }
    ThrowIoError(e, true, "appending to " + path_);
  }
}

void LockedFile::TruncateTo(long long length) {
  if (Size() <= length) return;
  ForgetDirectoryListings();
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) ThrowIoError(errno, true, "cutting back " + path_);
  }
}

long long LockedFile::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ThrowIoError(errno, false, "reading the length of " + path_);
  return static_cast<long long>(st.st_size);
}

void LockedFile::Remove() {
  if (NameHolds(dir_fd_, name_, fd_) && ::unlinkat(dir_fd_, name_.c_str(), 0) == 0) {
    ForgetDirectoryListings();
    FlushDirectory(dir_fd_);  // a removal on the way out of a failure: that failure is what is reported
  }
}

// ---- DirectoryLock --------------------------------------------------------------

std::optional<DirectoryLock> DirectoryLock::Take(const std::string& dir, int* err) {
  const std::string resolved = ResolvePath(dir.empty() ? "." : dir);
  Fd dir_fd(::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) {
    SetErr(err, errno);
    return std::nullopt;
  }
  // The lock is taken on a plain file: a flock on a directory is not passed
  // on to the server by every network file system (GlusterFS takes it on
  // each machine alone). The file is made by the first who needs it and
  // never removed; its contents mean nothing. Should the sysop remove it
  // while it is held, the holder's lock no longer counts: so once locked,
  // the name must still be the file, else it is taken again.
  for (;;) {
    Fd file(OpenAt(dir_fd.get(), kDirectoryLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.get() < 0) {
      const int e = errno;
      if (e == ELOOP || e == EISDIR || e == ENXIO) throw NotPlainFile(resolved + "/" + kDirectoryLockName);
      SetErr(err, e);
      return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw NotPlainFile(resolved + "/" + kDirectoryLockName);
    if (int e = LockExclusive(file.get()); e != 0) {
      SetErr(err, e);
      return std::nullopt;
    }
    if (NameHolds(dir_fd.get(), kDirectoryLockName, file.get())) {
      SetErr(err, 0);
      return DirectoryLock(file.release());
    }
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

// ---- whole-file helpers -----------------------------------------------------------

std::optional<std::string> ReadWholeFile(const std::string& path, int* err, std::size_t max_bytes) {
  std::string resolved = ResolvePath(path);
  // Opened without waiting (a FIFO's open would wait for a writer, and a
  // terminal would become the controlling one), then looked at: what is no
  // plain file is closed unread. No stat() before: on a network file
  // system that would be one more round trip for every screen.
  Fd fd(::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    SetErr(err, errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowIoError(errno, false, "reading " + resolved);
  if (!S_ISREG(st.st_mode)) {
    SetErr(err, S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    return std::nullopt;
  }
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
    SetErr(err, EFBIG);
    return std::nullopt;
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  std::string out;
  // The length is checked as it is read too: a file may grow, and some
  // (under /proc) say 0 whatever they hold.
  if (int e = ReadFully(fd.get(), out, -1, max_bytes); e != 0) {
    if (e != EFBIG) ThrowIoError(e, false, "reading " + resolved);
    SetErr(err, e);
    return std::nullopt;
  }
  SetErr(err, 0);
  return out;
}

namespace {
int (*g_read_failure)(const std::string& path) = nullptr;

/// The files read whole in pass `pass` of DirectoryListingScope (none
/// outside one), by the name they were asked for.
std::map<std::string, std::string>& PassCache(std::uint64_t pass) {
  static std::uint64_t cached_in = 0;
  static std::map<std::string, std::string> cache;
  if (pass != cached_in) {
    cache.clear();
    cached_in = pass;
  }
  return cache;
}

/// One file of PrefetchSharedFiles, read as ReadSharedFile reads it; nullopt
/// for anything that ReadSharedFile is to report itself.
std::optional<std::string> ReadOnThread(const std::string& name) {
  Place place;
  int err = 0;
  if (!Locate(name, place, &err, true)) return std::nullopt;
  place.exact_first = false;  // no look-up in other cases here: ReadSharedFile does that
  off_t size = 0;
  try {
    Fd fd(OpenPlain(place, O_RDONLY, name, &err, &size));
    if (fd.get() < 0) return std::nullopt;
    std::string out;
    if (ReadFully(fd.get(), out, size) != 0) return std::nullopt;
    return out;
  } catch (const NotPlainFile&) {
    return std::nullopt;
  }
}

}  // namespace

void PrefetchSharedFiles(const std::vector<std::string>& names) {
  const std::uint64_t pass = DirectoryListingPass();
  if (pass == 0) return;
  std::map<std::string, std::string>& cache = PassCache(pass);
  std::vector<std::string> wanted;
  for (const std::string& name : names) {
    // Names in the working directory only (the look-up in other cases reads
    // the directory's shared listing), each once, not read yet in this pass.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || cache.contains(name)) continue;
    if (g_read_failure != nullptr && g_read_failure(name) != 0) continue;
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.push_back(name);
  }
  if (wanted.size() < 2) return;
  std::vector<std::optional<std::string>> read(wanted.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < wanted.size();) read[k] = ReadOnThread(wanted[k]);
  };
  std::vector<std::thread> threads;
  const std::size_t count = std::min<std::size_t>(kPrefetchThreads, wanted.size());
  try {
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads: the ones there are (and this one) do it all.
  }
  work();
  for (std::thread& t : threads) t.join();
  for (std::size_t k = 0; k < wanted.size(); ++k)
    if (read[k]) cache[wanted[k]] = std::move(*read[k]);
}

void SetReadFailureForTesting(int (*fail)(const std::string& path)) { g_read_failure = fail; }

std::optional<std::string> ReadSharedFile(const std::string& path, int* err, std::size_t max_bytes) {
  if (g_read_failure != nullptr) {
    if (int e = g_read_failure(path); e != 0) {
      SetErr(err, e);
      return std::nullopt;
    }
  }
  // Within one read of the directory (DirectoryListingScope) a file is read
  // once: the start's tidying, its sweep and the first game list look at
  // every game's record.
  const std::uint64_t pass = DirectoryListingPass();
  std::map<std::string, std::string>& cache = PassCache(pass);
  if (pass != 0) {
    if (const auto at = cache.find(path); at != cache.end()) {
      SetErr(err, 0);
      return at->second;
    }
  }
  Place place;
  if (!Locate(path, place, err, true)) return std::nullopt;
  // A name that was in no case there (looked up just now) needs no open to tell.
  if (!place.found) {
    SetErr(err, ENOENT);
    return std::nullopt;
  }
  off_t size = 0;
  Fd fd(OpenPlain(place, O_RDONLY, path, err, &size));
  if (fd.get() < 0) return std::nullopt;
  std::string out;
  if (static_cast<unsigned long long>(size) > max_bytes) {
    SetErr(err, EFBIG);
    return std::nullopt;
  }
  if (int e = ReadFully(fd.get(), out, size, max_bytes); e != 0) {
    if (e != EFBIG) ThrowIoError(e, false, "reading " + place.path);
    SetErr(err, e);
    return std::nullopt;
  }
  if (pass != 0) cache[path] = out;
  SetErr(err, 0);
  return out;
}

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a plain file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no plain file";
}

std::string SizeText(std::size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string DescribeFileAt(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) != 0) return "nothing";
  if (!S_ISLNK(st.st_mode)) return KindOf(st.st_mode);
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
  target.resize(n > 0 ? static_cast<size_t>(n) : 0);
  for (char& c : target)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  if (::stat(resolved.c_str(), &st) != 0) return "a dangling symbolic link to " + target;
  return "a symbolic link to " + target + " (" + KindOf(st.st_mode) + ")";
}

std::string UnreadableReason(const std::string& path, int err, std::size_t max_bytes) {
  if (err == EFBIG) return "is larger than " + SizeText(max_bytes) + ", more than any such file";
  if (err == ENODEV || err == EISDIR || err == ELOOP) {
    const std::string what = DescribeFileAt(path);
    if (what != "a plain file" && what != "nothing") return "is " + what + ", no plain file";
  }
  return std::strerror(err);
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

bool RemoveSharedFile(const std::string& path, int* err) {
  Place place;
  if (!Locate(path, place, err)) return false;
  if (::unlinkat(place.dir.get(), place.name.c_str(), 0) != 0) {
    SetErr(err, errno);
    return false;
  }
  ForgetDirectoryListings();
  if (int e = FlushDirectory(place.dir.get()); e != 0) {
    SetErr(err, e);
    return false;
  }
  SetErr(err, 0);
  return true;
}

// ---- left-overs of killed writers ---------------------------------------------------

bool IsTemporaryName(std::string_view name) {
  if (name.size() < 2 + kTempSuffix.size() || name[0] != '.' || !name.ends_with(kTempSuffix)) return false;
  std::string_view stem = name.substr(1, name.size() - 1 - kTempSuffix.size());
  const size_t dot = stem.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view last = stem.substr(dot + 1);
  if (last.size() == kRandomDigits && IsHex(last)) return true;
  // Older doors named them ".<name>.<process>.<counter>.tmp".
  std::string_view before = stem.substr(0, dot);
  const size_t dot2 = before.rfind('.');
  return IsDigits(last) && dot2 != std::string_view::npos && dot2 > 0 && IsDigits(before.substr(dot2 + 1));
}

int RemoveStaleTemporaryFiles(const std::string& dir, int min_age_seconds) {
  const std::string resolved = ResolvePath(dir.empty() ? "." : dir);
  Fd dir_fd(-1);  // opened at the first temporary name (a round trip on a network file system)
  int removed = 0;
  const std::time_t now = std::time(nullptr);
  // The names as the live listing scope read them (one read of the
  // directory for the whole start); a name made since is a writer's that
  // has just begun.
  for (const std::string& name : DirectoryEntries(resolved)) {
    if (!IsTemporaryName(name)) continue;
    if (dir_fd.get() < 0) dir_fd.reset(::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return removed;
    Fd fd(OpenAt(dir_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A writer holds its temporary file locked as long as it lives. The age
    // only spares a writer the instant between its creation and its lock
    // (the mtime comes from another machine's clock on a network file
    // system, so it decides nothing alone): a writer that finds its file
    // gone once it holds the lock takes another one.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // A time ahead of this clock (another machine's, or this one's set back
    // since, or a fine-grained stamp a moment ahead of the coarse clock) is
    // no younger for it: its distance from now is its age either way.
    const std::time_t age = now >= st.st_mtime ? now - st.st_mtime : st.st_mtime - now;
    if (age <= min_age_seconds) continue;
    if (!NameHolds(dir_fd.get(), name, fd.get())) continue;
    if (::unlinkat(dir_fd.get(), name.c_str(), 0) == 0) {
      ++removed;
      ForgetDirectoryListings();
    }
  }
  return removed;
}

}  // namespace doorkit
