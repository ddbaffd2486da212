// What file system a directory lives on, and whether flock() there is
// shared with the other machines that mount it: the door directory may be
// shared over a network file system by nodes on several machines, and the
// door's files are safe only where every machine's locks meet.
//
// The answer comes from the mount table (/proc/self/mountinfo): the mount
// that holds the directory, its type and its options.
//
//   type                          network   locks
//   ext4, xfs, btrfs, tmpfs, ...  no        shared (one kernel)
//   fuse.glusterfs, glusterfs     yes       shared (the bricks hold them)
//   nfs4, nfs                     yes       shared: flock becomes a byte-range
//                                           lock the server holds; local only
//                                           with local_lock=flock/all or nolock
//   ceph, fuse.ceph-fuse, gfs2,   yes       shared
//   ocfs2
//   cifs, smb3                    yes       local only with nobrl, else not
//                                           known (depends on server and kernel)
//   fuse.sshfs, fuse.rclone,      yes       local only: the protocol has no
//   fuse.s3fs, davfs, fuse.curlftpfs        locks
//   any other fuse.*, 9p, ...     not known not known
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doorkit {

enum class LockSharing { kShared, kLocalOnly, kUnknown };

struct FileSystemInfo {
  std::string type;         // as the mount table names it: "ext4", "fuse.glusterfs", "nfs4"
  std::string source;       // "10.0.0.5:/vemo", "/dev/sda1", ...
  std::string mount_point;  // where it is mounted
  bool network = false;     // a network (or cluster) file system
  LockSharing locks = LockSharing::kUnknown;
  std::string options;      // the mount's and the super block's, comma-separated
  /// One line for the sysop: "nfs4 10.0.0.5:/vemo on /bbs: locks shared".
  std::string Describe() const;
};

/// The answer for a mount of `type` from `source` with these options (the
/// mount's and the super block's, comma-separated).
FileSystemInfo ClassifyMount(std::string_view type, std::string_view source, std::string_view options);

/// The mount of device `device` in a mount table in the layout of
/// /proc/self/mountinfo that holds `path` (an absolute path without links;
/// empty: the device's last mount); empty type when there is none.
FileSystemInfo FindMount(std::string_view table, unsigned long long device, std::string_view path = {});

/// The file system `dir` lives on. Where the mount table cannot be read,
/// the type is empty and the locks are not known.
FileSystemInfo DescribeFileSystem(const std::string& dir);

/// A client cache of a network file system that answers from what it holds
/// after another machine changed a file: the door then reads an old length
/// or a removed name (stale handles, appends over another machine's lines).
struct StaleCache {
  std::string setting;  // as the sysop sets it: "attribute-timeout=1 (the default)", "actimeo"
  std::string fix;      // what to do instead: "mount with attribute-timeout=0"
  bool seen_to_fail = false;  // tried here and seen to break the door's files (else: expected to)
};

/// The caches of a mount that break the door's files. For fuse.glusterfs
/// `client_command_line` is the FUSE client's command line (its
/// .meta/cmdline) and `client_graph` its translators (.meta/graphs/active/
/// volfile); for NFS the mount's options decide. Other file systems: none.
std::vector<StaleCache> StaleCachesOf(const FileSystemInfo& fs, std::string_view client_command_line = {},
                                      std::string_view client_graph = {});

/// StaleCachesOf for the mount `fs`, reading a GlusterFS client's command
/// line and translators from the mount itself. `*unknown` is set when they
/// cannot be read (then nothing is said about that client's caches).
std::vector<StaleCache> StaleCachesOfMount(const FileSystemInfo& fs, bool* unknown = nullptr);

/// Test seam: the mount table to read instead of /proc/self/mountinfo
/// (empty: the real one).
void SetMountTableForTesting(std::string path);

}  // namespace doorkit
