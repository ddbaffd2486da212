/*
 * Checks the mount answers with tables, options and command lines written as strings, so the
 * expected results do not depend on the machine. The one exception is the last check of the
 * mount-table test, which asks for the working directory's real mount and so needs a readable
 * /proc/self/mountinfo that lists its device. The cases go through the public functions, and the
 * helpers for escapes, option values and path prefixes are exercised only through their results.
 */
#include "doorkit/files/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace doorkit {
namespace {

TEST(FileSystem, TypeAndOptionsTellWhetherLocksAreShared) {
  struct Case {
    const char* type;
    const char* options;
    bool network;
    LockSharing locks;
  };
  // The nfs and cifs types appear with different options because there the options decide, not the
  // type. The last case matches no listed name and reaches the "fuse." prefix, which gives a
  // network file system with unknown locks.
  for (const Case& c : {Case{"ext4", "rw,relatime", false, LockSharing::kShared},
                        Case{"tmpfs", "rw", false, LockSharing::kShared},
                        Case{"fuse.glusterfs", "rw,allow_other", true, LockSharing::kShared},
                        Case{"nfs4", "rw,vers=4.2,local_lock=none", true, LockSharing::kShared},
                        Case{"nfs", "rw,vers=3,local_lock=flock", true, LockSharing::kLocalOnly},
                        Case{"nfs", "rw,vers=3,nolock", true, LockSharing::kLocalOnly},
                        Case{"cifs", "rw,vers=3.0,nobrl", true, LockSharing::kLocalOnly},
                        Case{"cifs", "rw,vers=3.0", true, LockSharing::kUnknown},
                        Case{"fuse.sshfs", "rw,user_id=0", true, LockSharing::kLocalOnly},
                        Case{"fuse.somethingelse", "rw", true, LockSharing::kUnknown}}) {
    const FileSystemInfo fs = ClassifyMount(c.type, "src", c.options);
    EXPECT_EQ(fs.network, c.network) << c.type << " " << c.options;
    EXPECT_EQ(fs.locks, c.locks) << c.type << " " << c.options;
  }
}

TEST(FileSystem, TheMountOfTheDirectorysDeviceIsFoundInTheTable) {
  // The lines differ on purpose: the first two carry an optional field before "-", the last has
  // none, and the garbage line has too few fields and must be skipped without hiding the line
  // after it. The doubled backslash puts a literal \040 in the table, which has to come back as
  // the blank in "/bbs door".
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "90 22 0:51 / /bbs\\040door rw,relatime shared:50 - fuse.sshfs sysop@host:/srv/bbs rw,user_id=0\n"
      "garbage line\n"
      "91 22 0:52 / /mnt/gl rw - fuse.glusterfs 10.0.0.1:vemo rw,allow_other\n";
  const FileSystemInfo sshfs = FindMount(table, makedev(0, 51));
  EXPECT_EQ(sshfs.type, "fuse.sshfs");
  EXPECT_EQ(sshfs.mount_point, "/bbs door");
  EXPECT_EQ(sshfs.source, "sysop@host:/srv/bbs");
  EXPECT_EQ(sshfs.locks, LockSharing::kLocalOnly);
  EXPECT_EQ(FindMount(table, makedev(0, 52)).locks, LockSharing::kShared);
  EXPECT_EQ(FindMount(table, makedev(8, 1)).Describe(), "ext4 /dev/sda1 on / (local): locks shared");
  // No line has device 9:9, so the default answer with an empty type comes back.
  EXPECT_TRUE(FindMount(table, makedev(9, 9)).type.empty());
  // One device mounted twice: the mount that holds the directory names it,
  // not the one mounted last.
  const std::string bound =
      "22 1 253:0 / / rw - ext4 /dev/vda rw\n"
      "23 22 0:30 / /run rw - tmpfs tmpfs rw\n"
      "24 23 253:0 /netns /run/netns rw - ext4 /dev/vda rw\n";
  // Device 253:0 is on the first and third lines. Only "/" holds this path, so the earlier line
  // wins over the later one.
  EXPECT_EQ(FindMount(bound, makedev(253, 0), "/tmp/door").mount_point, "/");
  EXPECT_EQ(FindMount(bound, makedev(253, 0), "/run/netns/x").mount_point, "/run/netns");
  // Sharing the letters of "/run/netns" is not enough; without a slash after them the path belongs
  // to "/".
  EXPECT_EQ(FindMount(bound, makedev(253, 0), "/run/netnsx").mount_point, "/");
  // Without a path nothing can hold it, so the device's last line is the answer.
  EXPECT_EQ(FindMount(bound, makedev(253, 0)).mount_point, "/run/netns");
  // This machine's own table names the working directory's mount.
  EXPECT_FALSE(DescribeFileSystem(".").type.empty());
}

// Which settings of a mount let a machine answer from its caches after
// another machine changed a file: a GlusterFS client's command line and
// translators as its .meta shows them, an NFS mount's line in the table.
TEST(FileSystem, CachesThatBreakTheDoorAreNamed) {
  // Wrapped as JSON, so the last word arrives as /bbs with a quote stuck to it.
  const std::string as_advised =
      "{ \n  \"Cmdlinestr\": \"glusterfs --entry-timeout=0 --attribute-timeout=0 --negative-timeout=0 "
      "--volfile-server=10.0.0.1 --volfile-id=vemo /bbs\"\n}";
  // write-behind is a performance translator too, but not one of the four looked for, so this
  // graph must add no finding.
  const std::string plain_graph = "volume vemo-client-0\n    type protocol/client\nend-volume\n"
                                  "volume vemo-write-behind\n    type performance/write-behind\nend-volume\n";
  const std::string cached_graph = plain_graph + "volume vemo-md-cache\n    type performance/md-cache\nend-volume\n"
                                                 "volume vemo-quick-read\n    type performance/quick-read\nend-volume\n";
  struct Case {
    const char* type;
    std::string options, command_line, graph;
    // Compared in order, so a case lists its settings as StaleCachesOf reports them: timeouts,
    // then fopen-keep-cache, then translators.
    std::vector<std::string> settings;
    bool seen_to_fail;
  };
  // The third case mixes both spellings: "--entry-timeout 0" is zero and stays out, while 0.5 and
  // 10 are reported as given. The cifs case sets actimeo=1 and still expects nothing, because only
  // GlusterFS and NFS mounts are judged.
  const std::vector<Case> cases = {
      {"fuse.glusterfs", "rw,allow_other", as_advised, plain_graph, {}, false},
      {"fuse.glusterfs", "rw,allow_other", "glusterfs --volfile-server=10.0.0.1 --volfile-id=vemo /bbs", plain_graph,
       {"entry-timeout=1 (the default)", "attribute-timeout=1 (the default)"}, true},
      {"fuse.glusterfs", "rw", "glusterfs --attribute-timeout=0.5 --entry-timeout 0 --negative-timeout=10 /bbs",
       plain_graph, {"attribute-timeout=0.5", "negative-timeout=10"}, true},
      {"fuse.glusterfs", "rw", as_advised, cached_graph, {"performance.stat-prefetch on", "performance.quick-read on"},
       true},
      {"fuse.glusterfs", "rw", "glusterfs --fopen-keep-cache --entry-timeout=0 --attribute-timeout=0 --negative-timeout=0 /bbs", plain_graph,
       {"fopen-keep-cache"}, false},
      {"nfs4", "rw,vers=4.2,noac,lookupcache=none,local_lock=none", "", "", {}, false},
      {"nfs4", "rw,vers=4.2,acregmin=0,acregmax=0,acdirmin=0,acdirmax=0,lookupcache=none", "", "", {}, false},
      {"nfs4", "rw,vers=4.2,hard,proto=tcp", "", "",
       {"attribute cache on (the default times)", "lookupcache=all (the default)"}, false},
      {"nfs", "rw,vers=3,acregmin=0,acregmax=60,acdirmin=0,acdirmax=0,lookupcache=pos", "", "",
       {"attribute cache on (acregmin=0,acregmax=60,acdirmin=0,acdirmax=0)", "lookupcache=pos"}, false},
      {"ext4", "rw,relatime", "", "", {}, false},
      {"cifs", "rw,vers=3.0,actimeo=1", "", "", {}, false},
  };
  for (const Case& c : cases) {
    const std::vector<StaleCache> found =
        StaleCachesOf(ClassifyMount(c.type, "server:/vemo", c.options), c.command_line, c.graph);
    std::vector<std::string> settings;
    bool seen = false;
    for (const StaleCache& f : found) {
      settings.push_back(f.setting);
      // One finding with the mark is enough, so a case's seen_to_fail speaks for its whole list
      // and is false when the list is empty.
      seen = seen || f.seen_to_fail;
    }
    EXPECT_EQ(settings, c.settings) << c.type << " " << c.options << " " << c.command_line;
    EXPECT_EQ(seen, c.seen_to_fail) << c.type << " " << c.options << " " << c.command_line;
  }
}

}  // namespace
}  // namespace doorkit
