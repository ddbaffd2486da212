/*
 * Finds the mount a directory lives on and judges from its type and options whether locks and
 * cached data agree between machines. DescribeFileSystem takes the device number from stat and the
 * text of the mount table, FindMount picks the matching line, and ClassifyMount turns its type and
 * options into an answer. That answer then feeds StaleCachesOfMount, which for GlusterFS first
 * reads the client's own files under the mount point and leaves the verdict to StaleCachesOf. The
 * parsing and judging functions work on text alone; the one shared state is the path of a
 * substitute mount table.
 */
#include "doorkit/files/filesystem.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace doorkit {
namespace {

// Empty means the real table. No lock guards it, so it must not be changed while another thread is
// in DescribeFileSystem.
std::string g_mount_table;

// Compares whole items between commas, so "noac" is not found in "noacl". The loop ends because
// the last item moves `at` to one past the size.
bool HasOption(std::string_view options, std::string_view wanted) {
  std::size_t at = 0;
  while (at <= options.size()) {
    std::size_t end = options.find(',', at);
    if (end == std::string_view::npos) end = options.size();
    if (options.substr(at, end - at) == wanted) return true;
    at = end + 1;
  }
  return false;
}

bool OneOf(std::string_view type, std::initializer_list<std::string_view> types) {
  for (std::string_view t : types)
    if (type == t) return true;
  return false;
}

/// "\040" and the like, as the mount table writes blanks in paths.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs three characters after the backslash; one cut short at the end of the field
    // is copied as it stands. "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::string FileSystemInfo::Describe() const {
  std::string line = (type.empty() ? std::string("unknown file system") : type) + " " + source + " on " + mount_point;
  line += network ? " (network file system)" : " (local)";
  line += locks == LockSharing::kShared      ? ": locks shared"
          : locks == LockSharing::kLocalOnly ? ": locks NOT shared between machines"
                                             : ": whether locks are shared is not known";
  return line;
}

// The branches run from exact names to the general "fuse." prefix, so a FUSE type with a known
// answer must be listed above that prefix. A type that matches nowhere keeps the defaults: not a
// network file system, locks unknown.
FileSystemInfo ClassifyMount(std::string_view type, std::string_view source, std::string_view options) {
  FileSystemInfo fs;
  fs.type = std::string(type);
  fs.source = std::string(source);
  fs.options = std::string(options);
  if (OneOf(type, {"ext2", "ext3", "ext4", "xfs", "btrfs", "tmpfs", "ramfs", "zfs", "f2fs", "jfs", "reiserfs",
                   "overlay", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "bcachefs", "nilfs2", "hfsplus"})) {
    fs.locks = LockSharing::kShared;
  } else if (OneOf(type, {"fuse.glusterfs", "glusterfs", "ceph", "fuse.ceph-fuse", "gfs2", "ocfs2", "lustre",
                          "gpfs", "beegfs"})) {
    fs.network = true;
    fs.locks = LockSharing::kShared;
  } else if (OneOf(type, {"nfs", "nfs4"})) {
    fs.network = true;
    // Only options that keep flock on this machine count. "local_lock=posix" alone still leaves
    // the answer at kShared.
    fs.locks = HasOption(options, "local_lock=flock") || HasOption(options, "local_lock=all") ||
                       HasOption(options, "nolock")
                   ? LockSharing::kLocalOnly
                   : LockSharing::kShared;
  } else if (OneOf(type, {"cifs", "smb3", "smbfs"})) {
    fs.network = true;
    // With nobrl the client sends no byte-range locks to the server, so other machines cannot see
    // them.
    fs.locks = HasOption(options, "nobrl") ? LockSharing::kLocalOnly : LockSharing::kUnknown;
  } else if (OneOf(type, {"fuse.sshfs", "sshfs", "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs2",
                          "fuse.curlftpfs", "fuse.gcsfuse", "fuse.goofys"})) {
    fs.network = true;
    fs.locks = LockSharing::kLocalOnly;
  } else if (type.starts_with("fuse.") || OneOf(type, {"9p", "afs", "coda", "fuse"})) {
    // locks stays kUnknown here, since the type alone does not settle it.
    fs.network = true;
  }
  return fs;
}

namespace {

/// Whether `point` is `path` itself or a directory above it.
bool Holds(std::string_view point, std::string_view path) {
  // The root needs its own case: it already ends in the slash that the test below looks for after
  // the point. That slash keeps "/run/netns" from holding "/run/netnsx".
  if (point == "/" || point == path) return true;
  return path.size() > point.size() && path.starts_with(point) && path[point.size()] == '/';
}

}  // namespace

FileSystemInfo FindMount(std::string_view table, unsigned long long device, std::string_view path) {
  // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue":
  // the device's numbers, the mount point, its options, then after "-" the
  // type, the source and the super block's options. One device may be
  // mounted in several places (bind mounts, a namespace's own mounts): the
  // mount whose point holds `path` most closely wins, and among equals the
  // last (a later mount covers an earlier). Where none holds it, the last
  // mount of the device.
  FileSystemInfo found, holding;
  std::size_t holding_length = 0;
  bool held = false;
  std::istringstream lines{std::string(table)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string id, parent, numbers, root, point, options;
    // A line with fewer than six leading fields is skipped, not treated as an error.
    if (!(in >> id >> parent >> numbers >> root >> point >> options)) continue;
    std::string field;
    // The number of optional fields before "-" varies and may be zero, so they are read past one
    // by one. On a line without "-" the loop stops at its end and the test below drops the line.
    while (in >> field && field != "-") {
    }
    std::string type, source, super;
    if (field != "-" || !(in >> type >> source)) continue;
    in >> super;
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream pair(numbers);
    if (!(pair >> major >> colon >> minor) || colon != ':') continue;
    // The table gives the device as "98:0" while stat gives one packed number, so the pair is
    // packed the same way before comparing.
    if (makedev(major, minor) != device) continue;
    // The super block's options go last, so OptionValue prefers them when both lists set the same
    // key.
    found = ClassifyMount(type, Unescape(source), options + "," + super);
    found.mount_point = Unescape(point);
    // The comparison is >= so that a later mount on the same point replaces the earlier one. For
    // "/run/netns/x" the point "/run/netns" (10 characters) beats "/" (1).
    if (!path.empty() && Holds(found.mount_point, path) && found.mount_point.size() >= holding_length) {
      holding = found;
      holding_length = found.mount_point.size();
      held = true;
    }
  }
  // With no line for the device at all, `found` is still the default and its type is empty.
  return held ? holding : found;
}

FileSystemInfo DescribeFileSystem(const std::string& dir) {
  struct stat st {};
  std::ifstream table(g_mount_table.empty() ? "/proc/self/mountinfo" : g_mount_table);
  const char* name = dir.empty() ? "." : dir.c_str();
  if (::stat(name, &st) != 0 || !table) return {};
  std::stringstream all;
  all << table.rdbuf();
  std::error_code error;
  // Holds compares plain text, so links and ".." must be resolved first. If that fails, the empty
  // path makes FindMount fall back to the device's last mount.
  const std::filesystem::path real = std::filesystem::canonical(name, error);
  return FindMount(all.str(), st.st_dev, error ? std::string() : real.string());
}

namespace {

/// The value of `key=value` among comma-separated options; nullopt when absent.
std::optional<std::string> OptionValue(std::string_view options, std::string_view key) {
  std::optional<std::string> value;
  std::size_t at = 0;
  while (at <= options.size()) {
    std::size_t end = options.find(',', at);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view option = options.substr(at, end - at);
    // The length test comes first so that option[key.size()] stays inside the item. "key=" counts
    // as present with an empty value, while a bare "key" counts as absent.
    if (option.size() > key.size() && option.starts_with(key) && option[key.size()] == '=')
      value = std::string(option.substr(key.size() + 1));  // the last one counts, as for mount
    at = end + 1;
  }
  return value;
}

/// The value of a GlusterFS client's `--key=value` (or `--key value`).
std::optional<std::string> ClientOption(std::string_view command_line, std::string_view key) {
  std::optional<std::string> value;
  std::istringstream words{std::string(command_line)};
  const std::string flag = "--" + std::string(key);
  for (std::string word; words >> word;) {
    // The command line may come wrapped in JSON, where the closing quote sticks to the last word;
    // without this it would become part of that word's value.
    if (!word.empty() && word.back() == '"') word.pop_back();
    if (word.starts_with(flag + "=")) value = word.substr(flag.size() + 1);
    else if (word == flag && words >> word) value = word;
  }
  return value;
}

// Works on the text: "0", "00" and "0.0" are zero, "0.5" is not. An absent or empty value is not
// zero, so a setting nobody gave is never taken for a cache switched off.
bool IsZero(const std::optional<std::string>& value) {
  if (!value || value->empty()) return false;
  for (char c : *value)
    if (c != '0' && c != '.') return false;
  return true;
}

}  // namespace

std::vector<StaleCache> StaleCachesOf(const FileSystemInfo& fs, std::string_view client_command_line,
                                      std::string_view client_graph) {
  std::vector<StaleCache> found;
  if (fs.type == "fuse.glusterfs" || fs.type == "glusterfs") {
    // The FUSE client's kernel caches: 1 s for names and attributes unless
    // mounted with 0 (negative look-ups are not cached by default).
    for (auto [key, fallback] : {std::pair<const char*, const char*>{"entry-timeout", "1"},
                                 {"attribute-timeout", "1"},
                                 {"negative-timeout", "0"}}) {
      // A missing flag is judged by its fallback: without any flags, entry-timeout and
      // attribute-timeout are reported at 1, and negative-timeout at 0 is not.
      const std::optional<std::string> value = ClientOption(client_command_line, key);
      if (!IsZero(value ? value : std::optional<std::string>(fallback)))
        found.push_back({std::string(key) + "=" + (value ? *value : std::string(fallback) + " (the default)"),
                         "mount with " + std::string(key) + "=0", true});
    }
    if (client_command_line.find("--fopen-keep-cache") != std::string_view::npos &&
        client_command_line.find("--fopen-keep-cache=off") == std::string_view::npos)
      found.push_back({"fopen-keep-cache", "mount without it", false});
    // The volume's client-side caches, as translators of the client's graph.
    for (auto [type, option] : {std::pair<const char*, const char*>{"performance/md-cache", "performance.stat-prefetch"},
                                {"performance/quick-read", "performance.quick-read"},
                                {"performance/io-cache", "performance.io-cache"},
                                {"performance/read-ahead", "performance.read-ahead"}}) {
      // The graph is searched as plain text for its "type ..." lines. Translators not listed
      // above, such as performance/write-behind, are not reported.
      if (client_graph.find(std::string("type ") + type) != std::string_view::npos)
        found.push_back({std::string(option) + " on", std::string("gluster volume set <volume> ") + option + " off", true});
    }
  } else if (fs.type == "nfs" || fs.type == "nfs4") {
    // The kernel shows noac, or each attribute-cache time it was given
    // (actimeo=0 sets all four to 0), and lookupcache unless it is "all".
    const bool no_attribute_cache =
        HasOption(fs.options, "noac") ||
        (IsZero(OptionValue(fs.options, "acregmin")) && IsZero(OptionValue(fs.options, "acregmax")) &&
         IsZero(OptionValue(fs.options, "acdirmin")) && IsZero(OptionValue(fs.options, "acdirmax")));
    // All four times must be zero: acregmax=60 beside three zeros still counts as a cache, and the
    // message then lists every time that was given.
    if (!no_attribute_cache) {
      std::string times;
      for (const char* key : {"actimeo", "acregmin", "acregmax", "acdirmin", "acdirmax"})
        if (auto value = OptionValue(fs.options, key)) times += std::string(times.empty() ? "" : ",") + key + "=" + *value;
      found.push_back({"attribute cache on (" + (times.empty() ? std::string("the default times") : times) + ")",
                       "mount with actimeo=0 (or noac)", false});
    }
    const std::optional<std::string> lookups = OptionValue(fs.options, "lookupcache");
    // A missing lookupcache stands for "all", so only an explicit "none" keeps this entry out.
    if (!lookups || *lookups != "none")
      found.push_back({"lookupcache=" + (lookups ? *lookups : std::string("all (the default)")), "mount with lookupcache=none",
                       false});
  }
  return found;
}

std::vector<StaleCache> StaleCachesOfMount(const FileSystemInfo& fs, bool* unknown) {
  // Cleared before any return, so the caller need not set it first.
  if (unknown != nullptr) *unknown = false;
  if (fs.type != "fuse.glusterfs" && fs.type != "glusterfs") return StaleCachesOf(fs);
  auto read = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  // The client's own view of itself (its "meta" translator).
  const std::string meta = fs.mount_point + "/.meta/";
  const std::optional<std::string> command_line = read(meta + "cmdline");
  const std::optional<std::string> graph = read(meta + "graphs/active/volfile");
  // Both files must open and the command line must mention glusterfs. Otherwise the empty list
  // means "not judged", and only *unknown tells that apart from "no caches found".
  if (!command_line || !graph || command_line->find("glusterfs") == std::string::npos) {
    if (unknown != nullptr) *unknown = true;
    return {};
  }
  return StaleCachesOf(fs, *command_line, *graph);
}

// The path stays in force for the whole process until it is set again; an empty string restores
// the real table.
void SetMountTableForTesting(std::string path) { g_mount_table = std::move(path); }

}  // namespace doorkit
