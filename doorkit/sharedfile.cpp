// Shared data files: locking, atomic rewrites, whole appends, no links.
//
// A rewrite creates "<dir>/.<name>.<random>.tmp" exclusively and locks it at
// once, writes and flushes it and renames it over the file; only then is the
// old inode's lock dropped. A process that was waiting on the old inode
// wakes, sees that the name now points elsewhere and waits on the new inode,
// whose lock the writer still holds. So the lock never lapses between a read
// and its rewrite, and a temporary file is locked for as long as its writer
// lives: one that can be locked belongs to nobody.
#include "doorkit/sharedfile.h"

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
#include <map>
#include <cerrno>
#include <ctime>

#include "doorkit/errors.h"
#include "doorkit/paths.h"
#include "doorkit/wait_signal.h"

namespace doorkit {
namespace {

void (*g_rewrite_hook)(int step) = nullptr;
std::atomic<void (*)()> g_lock_wait_hook{nullptr};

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
int ReadFully(int fd, std::string& out, off_t known = -1) {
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

}  // namespace

void SetRewriteStepHook(void (*hook)(int step)) { g_rewrite_hook = hook; }
void SetLockWaitHook(void (*hook)()) { g_lock_wait_hook = hook; }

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
    if (new_name) ForgetDirectoryListings();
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
  ::fsync(place.dir.get());
  ForgetDirectoryListings();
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

  std::string temp;
  int err = 0;
  int tfd = CreateTemp(dir_fd_, name_, 0600, temp, &err);
  if (tfd < 0) ThrowIoError(err, true, "creating a temporary file for " + path_);
  auto fail = [&](int e, const char* what) {
    ::close(tfd);
    ::unlinkat(dir_fd_, temp.c_str(), 0);
    ThrowIoError(e, true, std::string(what) + " " + temp + " for " + path_);
  };
  Step(0);
  if (::fchmod(tfd, mode) != 0) fail(errno, "setting the mode of");
  if (int e = WriteFully(tfd, contents); e != 0) fail(e, "writing");
  Step(1);
  if (::fsync(tfd) != 0) fail(errno, "flushing");
  Step(2);
  if (::renameat(dir_fd_, temp.c_str(), dir_fd_, name_.c_str()) != 0) fail(errno, "renaming");
  ForgetDirectoryListings();  // what this pass read of it is old now
  Step(3);
  ::fsync(dir_fd_);
  ::close(fd_);  // releases the old inode; waiters retry on the new one
  fd_ = tfd;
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
  if (NameHolds(dir_fd_, name_, fd_) && ::unlinkat(dir_fd_, name_.c_str(), 0) == 0) ForgetDirectoryListings();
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

std::optional<std::string> ReadWholeFile(const std::string& path, int* err) {
  std::string resolved = ResolvePath(path);
  Fd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    SetErr(err, errno);
    return std::nullopt;
  }
  // A directory opens for reading here, but is no file to read: as on DOS,
  // it cannot be opened.
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetErr(err, EISDIR);
    return std::nullopt;
  }
  std::string out;
  if (int e = ReadFully(fd.get(), out); e != 0) ThrowIoError(e, false, "reading " + resolved);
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

std::optional<std::string> ReadSharedFile(const std::string& path, int* err) {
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
  if (int e = ReadFully(fd.get(), out, size); e != 0) ThrowIoError(e, false, "reading " + place.path);
  if (pass != 0) cache[path] = out;
  SetErr(err, 0);
  return out;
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
    if (now - st.st_mtime <= min_age_seconds) continue;
    if (!NameHolds(dir_fd.get(), name, fd.get())) continue;
    if (::unlinkat(dir_fd.get(), name.c_str(), 0) == 0) {
      ++removed;
      ForgetDirectoryListings();
    }
  }
  return removed;
}

}  // namespace doorkit
