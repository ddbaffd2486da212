/*
 * Checks the classification of mounts by type and options, then the lookup by device in a small
 * table written in the mountinfo layout. These work on text alone; only the last expectation
 * depends on the machine that runs the tests.
 */
#include "doorkit/filesystem.h"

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
  // The two cifs rows differ only in nobrl, and the nfs rows show that either option alone is
  // enough for kLocalOnly. The last type is in no list and gets its answer from the "fuse."
  // prefix.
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
  // The garbage line has too few fields and must be skipped without ending the search, or device
  // 0:52 after it would not be found.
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
  // No line carries 9:9, so the default result comes back.
  EXPECT_TRUE(FindMount(table, makedev(9, 9)).type.empty());
  // This machine's own table names the working directory's mount.
  EXPECT_FALSE(DescribeFileSystem(".").type.empty());
}

}  // namespace
}  // namespace doorkit
