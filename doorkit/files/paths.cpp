// Case-insensitive file names on a case-sensitive file system.
//
// A path is walked one component at a time from "/" or the current
// directory: a component that exists as written is taken as it is; otherwise
// the directory is read and the first entry (in byte order) that equals it
// without regard to ASCII case is taken. "." and ".." are kept as written,
// doubled slashes become one, a closing slash stays.
#include "doorkit/files/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "doorkit/terminal/cp437.h"

namespace doorkit {
namespace {

// A name that is there, as a link too (dangling or not): whoever opens it
// decides whether to follow.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ReadEntries(const std::string& dir, bool* readable) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  *readable = d != nullptr;
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry != "." && entry != "..") names.emplace_back(entry);
  }
  closedir(d);
  return names;
}

// The live DirectoryListingScope's reads, by directory ("" and "./" are ".").
struct Listings {
  int scopes = 0;
  std::uint64_t pass = 0;
  std::map<std::string, std::pair<bool, std::vector<std::string>>> read;
};
Listings& TheListings() {
  static Listings listings;
  return listings;
}

std::string ListingKey(const std::string& dir) {
  if (dir.empty() || dir == "./") return ".";
  if (dir.size() > 1 && dir.back() == '/') return dir.substr(0, dir.size() - 1);
  return dir;
}

// The names in `dir`, once per scope while one lives (in `storage` when
// none does); nullptr when it cannot be read.
const std::vector<std::string>* Entries(const std::string& dir, std::vector<std::string>& storage) {
  Listings& l = TheListings();
  bool readable = false;
  if (l.scopes == 0) {
    storage = ReadEntries(dir, &readable);
    return readable ? &storage : nullptr;
  }
  const std::string key = ListingKey(dir);
  auto at = l.read.find(key);
  if (at == l.read.end()) {
    std::vector<std::string> read = ReadEntries(dir, &readable);
    at = l.read.emplace(key, std::pair{readable, std::move(read)}).first;
  }
  return at->second.first ? &at->second.second : nullptr;
}

// The entry of `dir` named `name` in any case.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name) {
  std::vector<std::string> storage;
  const std::vector<std::string>* names = Entries(dir, storage);
  if (names == nullptr) return std::nullopt;
  std::optional<std::string> best;
  for (const std::string& entry : *names)
    if (EqualsNoCase(entry, name) && (!best || entry < *best)) best = entry;
  return best;
}

}  // namespace

std::string NormalizeSeparators(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::optional<std::string> FindPath(const std::string& path) {
  const std::string p = NormalizeSeparators(path);
  if (p.empty()) return std::nullopt;
  // A name that is there as written needs no walk through its directories
  // (on a network file system each look-up is a round trip).
  const bool looked = p.find("//") == std::string::npos;
  if (looked && Exists(p)) return p;
  // The kit's own hidden files in the working directory (journals, the
  // directory's lock, temporaries) are only ever made with exactly their
  // names: there is no other case to search the directory for.
  if (looked && p[0] == '.' && p != "." && p != ".." && p.find('/') == std::string::npos) return std::nullopt;
  std::string result = p[0] == '/' ? "/" : "";
  size_t pos = p[0] == '/' ? 1 : 0;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string part = p.substr(pos, slash - pos);
    const bool last = slash == p.size();
    pos = slash + 1;
    if (part.empty()) {
      if (last) break;
      continue;
    }
    // `result` is "" or ends in '/': the directory to look in.
    std::string candidate = result + part;
    // The whole name was just looked up as written: no second look.
    const bool missing = looked && candidate == p;
    if (part != "." && part != ".." && (missing || !Exists(candidate))) {
      auto match = MatchInDir(result, part);
      if (!match) return std::nullopt;
      candidate = result + *match;
    }
    result = candidate;
    if (!last) result += '/';
    else if (part != "." && part != "..") return result;  // just seen to be there
  }
  if (result.empty() || !Exists(result)) return std::nullopt;
  return result;
}

std::string ResolvePath(const std::string& path) {
  if (auto found = FindPath(path)) return *found;
  const std::string p = NormalizeSeparators(path);
  const size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return p;
  const std::string dir = p.substr(0, slash + 1);
  if (auto found_dir = FindPath(dir)) {
    std::string d = *found_dir;
    if (d.back() != '/') d += '/';
    return d + p.substr(slash + 1);
  }
  return p;
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
  std::vector<std::string> storage;
  const std::vector<std::string>* names = Entries(dir, storage);
  return names == nullptr ? std::vector<std::string>{} : *names;
}

DirectoryListingScope::DirectoryListingScope() {
  if (TheListings().scopes++ == 0) ++TheListings().pass;
}

DirectoryListingScope::~DirectoryListingScope() {
  if (--TheListings().scopes == 0) TheListings().read.clear();
}

void ForgetDirectoryListings() {
  TheListings().read.clear();
  ++TheListings().pass;
}

std::uint64_t DirectoryListingPass() { return TheListings().scopes == 0 ? 0 : TheListings().pass; }

namespace {
std::string& InvokedAs() {
  static std::string invoked;
  return invoked;
}
}  // namespace

void NoteInvokedAs(const std::string& argv0) { InvokedAs() = argv0; }

std::string ExecutableDir() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  std::string exe(buf.data(), static_cast<size_t>(n));
  // Started through a link to this very program: the link's directory.
  const std::string& invoked = InvokedAs();
  struct stat st {};
  if (invoked.find('/') != std::string::npos && ::lstat(invoked.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(invoked.c_str(), nullptr);
    const bool to_us = real != nullptr && exe == real;
    std::free(real);
    if (to_us) {
      std::string dir = invoked.substr(0, invoked.find_last_of('/') + 1);
      if (dir[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd != nullptr) dir = std::string(cwd) + "/" + dir;
        std::free(cwd);
      }
      return dir;
    }
  }
  const size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

}  // namespace doorkit
