/*
 * Pins down how start options are read, by running argument lists through ParseKitOptions and
 * checking the resulting fields or the error text. Errors are matched by a fragment, mostly the
 * offending argument, so their wording can change as long as they still name it.
 */
#include "doorkit/kit/options.h"

#include <gtest/gtest.h>

namespace doorkit {
namespace {

// Puts a program name in front, because the parser skips args[0] and would otherwise swallow the
// first option under test.
KitOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vemofang");
  return ParseKitOptions(args);
}

TEST(KitOptionsTest, AcceptsEveryWriting) {
  // Each row must give the same result. A value in the next argument is taken without looking at
  // its first character, so the path after -D is not read as a slash option.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-N3", "-D/bbs/node3/door32.sys", "-S7", "-P2323", "-U", "-L", "--no-pause", "--check"},
           {"-N", "3", "-D", "/bbs/node3/door32.sys", "-S", "7", "-P", "2323", "-U", "-L", "--no-pause", "--check"},
           {"-n", "3", "-d", "/bbs/node3/door32.sys", "-s7", "-p2323", "-u", "-l", "--NO-PAUSE", "--Check"},
           {"/N3", "/D", "/bbs/node3/door32.sys", "/S", "7", "/P", "2323", "/U", "/L", "--no-pause", "/check"}}) {
    KitOptions o = Parse(args);
    EXPECT_EQ(o.error, "") << args[0];
    EXPECT_EQ(o.node, 3);
    EXPECT_EQ(o.drop_file, "/bbs/node3/door32.sys");
    EXPECT_EQ(o.socket, 7);
    EXPECT_EQ(o.port, 2323);
    EXPECT_TRUE(o.utf8);
    EXPECT_TRUE(o.local);
    EXPECT_TRUE(o.no_pause);
    EXPECT_TRUE(o.check);
  }
  // Hosts hand out nodes past 9.
  EXPECT_EQ(Parse({"-N", "10"}).node, 10);
  EXPECT_EQ(Parse({"-N255"}).node, 255);
}

TEST(KitOptionsTest, DefaultsWithoutArguments) {
  KitOptions o = Parse({});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.node, 0);
  EXPECT_EQ(o.drop_file, "");
  EXPECT_EQ(o.socket, -1);
  EXPECT_FALSE(o.local);
  EXPECT_FALSE(o.no_pause);
  EXPECT_FALSE(o.check);
  // Even the program name is missing here; the parser's loop starts at index 1 and so never runs.
  EXPECT_EQ(ParseKitOptions({}).error, "");
}

// "<node> <socket>" as hosts append them to the command line.
TEST(KitOptionsTest, NodeAndSocketWithoutLetters) {
  // Bare numbers are counted apart from the options, so 12 is still the first of them and becomes
  // the node.
  KitOptions o = Parse({"-D", "door32.sys", "12", "7"});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.node, 12);
  EXPECT_EQ(o.socket, 7);
  EXPECT_EQ(Parse({"3"}).node, 3);
  EXPECT_NE(Parse({"0"}).error, "");
  // Only two bare numbers have a meaning; a third is refused although it is a valid number.
  EXPECT_NE(Parse({"3", "7", "9"}).error.find("argument: 9"), std::string::npos);
}

TEST(KitOptionsTest, SocketMinusOneIsAValue) {
  KitOptions o = Parse({"-S", "-1", "-N", "2"});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.socket, -1);
  EXPECT_EQ(o.node, 2);
}

TEST(KitOptionsTest, ErrorsNameTheCulprit) {
  // The number must fill the whole value: in 3a parsing stops at the a, so it is refused rather
  // than read as 3. A switch followed by more letters, as in -Ux, is an unknown option.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-N0"}, "\"0\""},     {{"-N256"}, "\"256\""}, {{"-P0"}, "\"0\""}, {{"-P", "x"}, "\"x\""},
      {{"-Ux"}, "-Ux"},  {{"-N", "x"}, "\"x\""}, {{"-N"}, "-N needs a value"},
      {{"-S-2"}, "\"-2\""},   {{"-S", "3a"}, "\"3a\""}, {{"-X"}, "-X"},        {{"-Lx"}, "-Lx"},
      {{"abc"}, "abc"},       {{"--node=3"}, "--node=3"}, {{"-D"}, "-D needs a value"}};
  for (const auto& [args, needle] : cases) {
    KitOptions o = Parse(args);
    EXPECT_NE(o.error.find(needle), std::string::npos) << args[0] << ": " << o.error;
  }
}

TEST(KitOptionsTest, UsageNamesEveryOption) {
  std::string usage = KitUsage("vemofang");
  for (const char* opt : {"vemofang", "-N", "-D", "-S", "-P", "-U", "-L", "--no-pause", "--check"})
    EXPECT_NE(usage.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace doorkit
