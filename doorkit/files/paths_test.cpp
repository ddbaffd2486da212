/*
 * Checks path lookup and resolution against a small real directory tree built anew for each test.
 * The fixture makes files whose names differ from the requested ones only in case, and the tests
 * compare the exact spelling that comes back. Some tests change the process's working directory to
 * try relative names, which the fixture undoes afterwards.
 */
#include "doorkit/files/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doorkit/testing/work_dir.h"

namespace doorkit {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ + "/Graph/Sub");
    std::ofstream(dir_ + "/Graph/MAIN.ans") << "x";
    std::ofstream(dir_ + "/PLAYERS.DAT") << "x";
    std::ofstream(dir_ + "/Players.dat") << "x";
    old_cwd_ = std::filesystem::current_path();
  }
  // The working directory belongs to the whole process, so it is put back here, before the
  // fixture's destructor runs and temp_ goes.
  void TearDown() override { std::filesystem::current_path(old_cwd_); }
  doorkit::testing::TempDir temp_{"vemo-paths"};
  // Initialised from temp_, so it must stay declared after it.
  std::string dir_ = temp_.dir().string();
  std::filesystem::path old_cwd_;
};

TEST_F(PathsTest, NormalizeSeparators) {
  EXPECT_EQ(NormalizeSeparators("C:\\BBS\\node1\\"), "C:/BBS/node1/");
  EXPECT_EQ(NormalizeSeparators("a/b"), "a/b");
}

TEST_F(PathsTest, FindsComponentsInAnyCase) {
  EXPECT_EQ(FindPath(dir_ + "/GRAPH/main.ANS"), dir_ + "/Graph/MAIN.ans");
  EXPECT_EQ(FindPath(dir_ + "\\graph\\Main.Ans"), dir_ + "/Graph/MAIN.ans");
  EXPECT_EQ(FindPath(dir_ + "/graph/sub/"), dir_ + "/Graph/Sub/");
  EXPECT_EQ(FindPath(dir_ + "//graph/./sub/../MAIN.ANS"), dir_ + "/Graph/./Sub/../MAIN.ans");
  EXPECT_EQ(FindPath(dir_ + "/graph/missing.ans"), std::nullopt);
  // MAIN.ans matches, but it is no directory: neither the look-up of x below it nor reading its
  // entries succeeds.
  EXPECT_EQ(FindPath(dir_ + "/graph/main.ans/x"), std::nullopt);
  EXPECT_EQ(FindPath(""), std::nullopt);
}

TEST_F(PathsTest, ExactMatchIsPreferred) {
  EXPECT_EQ(FindPath(dir_ + "/Players.dat"), dir_ + "/Players.dat");
  EXPECT_EQ(FindPath(dir_ + "/PLAYERS.DAT"), dir_ + "/PLAYERS.DAT");
  // Neither exact: the first in byte order.
  EXPECT_EQ(FindPath(dir_ + "/players.dat"), dir_ + "/PLAYERS.DAT");
}

TEST_F(PathsTest, RelativePaths) {
  std::filesystem::current_path(dir_ + "/Graph/Sub");
  EXPECT_EQ(FindPath("../main.ANS"), "../MAIN.ans");
  std::filesystem::current_path(dir_);
  EXPECT_EQ(FindPath("graph/main.ans"), "Graph/MAIN.ans");
  // The slash keeps this out of the hidden-name rule, though it starts with a dot.
  EXPECT_EQ(FindPath("./GRAPH"), "./Graph");
}

TEST_F(PathsTest, TheKitsHiddenFilesMatchOnlyAsWritten) {
  std::filesystem::current_path(dir_);
  std::ofstream(".game0001.jnl") << "x";
  std::ofstream(".GAME0002.JNL") << "x";
  EXPECT_EQ(FindPath(".GAME0002.JNL"), ".GAME0002.JNL");
  EXPECT_EQ(FindPath(".GAME0001.JNL"), std::nullopt);
  EXPECT_EQ(FindPath("players.DAT"), "PLAYERS.DAT");  // a data file in any case, as ever
}

TEST_F(PathsTest, ResolveKeepsTheNewNameInAFoundDirectory) {
  EXPECT_EQ(ResolvePath(dir_ + "/graph/main.ans"), dir_ + "/Graph/MAIN.ans");
  EXPECT_EQ(ResolvePath(dir_ + "/GRAPH/SUB/GAME0001.DAT"), dir_ + "/Graph/Sub/GAME0001.DAT");
  EXPECT_EQ(ResolvePath(dir_ + "/nodir/GAME0001.DAT"), dir_ + "/nodir/GAME0001.DAT");
  std::filesystem::current_path(dir_);
  EXPECT_EQ(ResolvePath("GAME0001.DAT"), "GAME0001.DAT");
  // The whole name is not found, so "graph/" is matched alone and NEW.ANS is added as given.
  EXPECT_EQ(ResolvePath("graph\\NEW.ANS"), "Graph/NEW.ANS");
}

TEST_F(PathsTest, ExecutableDirEndsInSlash) {
  std::string dir = ExecutableDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // Ties the test to its binary's name: renaming the test program means changing this.
  EXPECT_TRUE(std::filesystem::exists(dir + "doorkit_files_tests"));
}

}  // namespace
}  // namespace doorkit
