// The one rule for a number in a text file: the configuration's values,
// the drop files' lines, the fields the sysop types.
#include "doorkit/base/numbers.h"

#include <gtest/gtest.h>

#include <utility>

namespace doorkit {
namespace {

TEST(NumberFromText, TheSharedRule) {
  const std::pair<const char*, int> cases[] = {
      {"10", 10},        {"  10", 10},      {"10  ", 10},        {"\t7", 7},
      {"", 0},           {"   ", 0},        {"abc", 0},          {"1a", 0},
      {"1 0", 0},        {"+5", 5},         {"-5", -5},          {"+", 0},
      {"-", 0},          {"--5", 0},        {"+-5", 0},          {"$10", 0},
      {"007", 7},        {"2147483647", 2147483647},
      {"99999999999999999999", 2147483647}, {"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(NumberFromText(text), want) << '"' << text << '"';
  EXPECT_EQ(Int16FromText("99999"), 32767);
  EXPECT_EQ(Int16FromText("-99999"), -32768);
  EXPECT_EQ(Int16FromText(" 80"), 80);
}

}  // namespace
}  // namespace doorkit
