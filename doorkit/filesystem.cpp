/*
 * Finds the mount that holds a directory and judges from its type and options whether flock()
 * locks reach other machines. DescribeFileSystem takes the device number from stat() and hands the
 * table's text to FindMount, which goes through it line by line and has ClassifyMount judge a
 * match. The one shared state is the path of a substitute table, which must be set before the
 * DescribeFileSystem call it is to affect.
 */
#include "doorkit/filesystem.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace doorkit {
namespace {

std::string g_mount_table;

bool HasOption(std::string_view options, std::string_view wanted) {
  std::size_t at = 0;
  while (at <= options.size()) {
    std::size_t end = options.find(',', at);
    if (end == std::string_view::npos) end = options.size();
    // Whole entries are compared, so "nolock" is not found inside a longer word. In "rw,nolock"
    // the first turn compares "rw", the second starts at 3 and matches up to the end at 9.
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
    // A backslash without three characters after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7') {
      // Three octal digits make one byte: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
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

FileSystemInfo ClassifyMount(std::string_view type, std::string_view source, std::string_view options) {
  FileSystemInfo fs;
  fs.type = std::string(type);
  fs.source = std::string(source);
  if (OneOf(type, {"ext2", "ext3", "ext4", "xfs", "btrfs", "tmpfs", "ramfs", "zfs", "f2fs", "jfs", "reiserfs",
                   "overlay", "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "bcachefs", "nilfs2", "hfsplus"})) {
    fs.locks = LockSharing::kShared;
  } else if (OneOf(type, {"fuse.glusterfs", "glusterfs", "ceph", "fuse.ceph-fuse", "gfs2", "ocfs2", "lustre",
                          "gpfs", "beegfs"})) {
    fs.network = true;
    fs.locks = LockSharing::kShared;
  } else if (OneOf(type, {"nfs", "nfs4"})) {
    fs.network = true;
    fs.locks = HasOption(options, "local_lock=flock") || HasOption(options, "local_lock=all") ||
                       HasOption(options, "nolock")
                   ? LockSharing::kLocalOnly
                   : LockSharing::kShared;
  } else if (OneOf(type, {"cifs", "smb3", "smbfs"})) {
    fs.network = true;
    fs.locks = HasOption(options, "nobrl") ? LockSharing::kLocalOnly : LockSharing::kUnknown;
  } else if (OneOf(type, {"fuse.sshfs", "sshfs", "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs2",
                          "fuse.curlftpfs", "fuse.gcsfuse", "fuse.goofys"})) {
    fs.network = true;
    fs.locks = LockSharing::kLocalOnly;
  } else if (type.starts_with("fuse.") || OneOf(type, {"9p", "afs", "coda", "fuse"})) {
    // The locks keep their default, kUnknown. The fuse types named above have to be tested before
    // this branch, as its prefix test would take them too.
    fs.network = true;
  }
  return fs;
}

FileSystemInfo FindMount(std::string_view table, unsigned long long device) {
  // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue":
  // the device's numbers, the mount point, its options, then after "-" the
  // type, the source and the super block's options. The last mount of the
  // device wins (a later one covers an earlier).
  FileSystemInfo found;
  std::istringstream lines{std::string(table)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string id, parent, numbers, root, point, options;
    if (!(in >> id >> parent >> numbers >> root >> point >> options)) continue;
    std::string field;
    // The number of optional fields before the "-" varies, so they are read past one by one. A
    // line that runs out first leaves some other word in field and is dropped below.
    while (in >> field && field != "-") {
    }
    std::string type, source, super;
    if (field != "-" || !(in >> type >> source)) continue;
    in >> super;
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream pair(numbers);
    if (!(pair >> major >> colon >> minor) || colon != ':') continue;
    // The table writes the numbers as text, "8:1", while stat() gives one packed value, so the
    // pair is packed the same way before comparing.
    if (makedev(major, minor) != device) continue;
    // Joined by a comma, both option lists can be searched as one. If the line ends after the
    // source, super is empty and merely adds an empty entry.
    found = ClassifyMount(type, Unescape(source), options + "," + super);
    found.mount_point = Unescape(point);
  }
  return found;
}

FileSystemInfo DescribeFileSystem(const std::string& dir) {
  struct stat st {};
  std::ifstream table(g_mount_table.empty() ? "/proc/self/mountinfo" : g_mount_table);
  // An empty dir means the working directory. A failing stat() gives the same default result as an
  // unreadable table.
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !table) return {};
  std::stringstream all;
  all << table.rdbuf();
  return FindMount(all.str(), st.st_dev);
}

void SetMountTableForTesting(std::string path) { g_mount_table = std::move(path); }

}  // namespace doorkit
