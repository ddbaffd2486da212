// `vemofang --setup`: a door directory made from the programs and screens
// in the system's places, as the package installs them, that passes the
// sysop's check and plays; made again, it keeps everything that is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "doorkit/testing/file_bytes.h"
#include "doorkit/testing/caller.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;
using doorkit::testing::FileBytes;
using doorkit::testing::Caller;


int Shell(const std::string& command) { return WEXITSTATUS(std::system((command + " >setup.out 2>&1").c_str())); }

TEST(DoorSetup, MakesADoorDirectoryThatIsCheckedAndPlaysAndKeepsWhatIsThere) {
  const fs::path root = fs::temp_directory_path() / ("vemo-setup-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path previous = fs::current_path();
  fs::current_path(root);
  // The package's places, laid out from an installation.
  ASSERT_EQ(Shell("cmake --install '" + std::string(VEMO_BINARY_DIR) + "' --prefix '" + (root / "inst").string() + "'"),
            0) << FileBytes("setup.out");
  const fs::path lib = root / "usr/lib/vemofang", share = root / "usr/share/vemofang";
  fs::create_directories(lib);
  fs::create_directories(share);
  for (const char* program : {"vemofang", "vemoedit", "vemorecord", "vemobull", "vemokill", "vemoliga"})
    fs::copy_file(root / "inst" / program, lib / program);
  fs::copy(root / "inst/GRAPH", share / "GRAPH", fs::copy_options::recursive);
  for (const char* name : {"vemofang.cf1", "vemofang.cf2", "vemofang.cf3", "vemofang.cf4", "vemofang.cf5",
                           "vemofang.cf6", "vemofang.cf7", "vemofang.cf8", "vemofang.cf9", "vemofang.cfg",
                           "VEMOFANG.MYS", "VEMOFANG.DET"})
    fs::copy_file(root / "inst" / name, share / name);

  const fs::path door = root / "opt/vemofang";
  ASSERT_EQ(Shell((lib / "vemofang").string() + " --setup " + door.string()), 0) << FileBytes("setup.out");
  EXPECT_EQ(fs::read_symlink(door / "vemofang"), lib / "vemofang");
  EXPECT_EQ(fs::read_symlink(door / "GRAPH"), share / "GRAPH");
  EXPECT_FALSE(fs::is_symlink(door / "vemofang.cf1"));  // the sysop's to change
  EXPECT_EQ(FileBytes(door / "VEMOFANG.MYS"), FileBytes(share / "VEMOFANG.MYS"));

  // The sysop's check passes there, through the link, and writes nothing.
  fs::current_path(door);
  EXPECT_EQ(Shell("./vemofang --check -N 1"), 0) << FileBytes("setup.out");
  EXPECT_FALSE(fs::exists(door / "DOORKIT.LOG"));
  fs::remove(door / "setup.out");

  // A call through the link plays in the door directory.
  std::ofstream(door / "DOOR32.SYS") << "0\r\n0\r\n38400\r\nTest BBS\r\n1\r\nHans Meier\r\nHans Meier\r\n10\r\n60\r\n1\r\n1\r\n";
  auto c = Caller::Start({.program = (door / "vemofang").string(), .args = {"-N", "1", "-D", "DOOR32.SYS", "--no-pause"},
                          .cwd = door.string()});
  ASSERT_TRUE(c->Answer("Welche Grafikdarstellung wollen sie ?", "1")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("Version 1.2", " ")) << c->screen().Dump();
  ASSERT_TRUE(c->Answer("\xFE ", "q")) << c->screen().Dump();
  EXPECT_EQ(c->WaitExit(), 0);
  EXPECT_NE(FileBytes(door / "PLAYERS.DAT").find("Hans Meier"), std::string::npos);

  // Made again (an upgrade, a second run): nothing there is touched.
  std::ofstream(door / "vemofang.cf1", std::ios::app) << "MAXGAMES=7\r\n";
  const std::string config = FileBytes(door / "vemofang.cf1"), players = FileBytes(door / "PLAYERS.DAT");
  fs::current_path(root);
  ASSERT_EQ(Shell((lib / "vemofang").string() + " --setup " + door.string()), 0) << FileBytes("setup.out");
  EXPECT_NE(FileBytes("setup.out").find("kept    " + (door / "vemofang.cf1").string()), std::string::npos);
  EXPECT_EQ(FileBytes(door / "vemofang.cf1"), config);
  EXPECT_EQ(FileBytes(door / "PLAYERS.DAT"), players);

  fs::current_path(previous);
  fs::remove_all(root);
}

}  // namespace
}  // namespace frontend
