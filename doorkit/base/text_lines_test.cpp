/*
 * Pins down how lines are cut, first through SplitLines with a table of texts and rules, then
 * through LineReader called step by step to watch its position.
 */
#include "doorkit/base/text_lines.h"

#include <gtest/gtest.h>

namespace doorkit {
namespace {

using V = std::vector<std::string>;

TEST(SplitLines, EachRuleOnItsOwn) {
  // A rule set that names no end, as some cases below do, falls back on LF as well.
  const LineRules lf{.end = LineEnd::kLf};
  const LineRules cr{.end = LineEnd::kCrOrLf};
  // Where a letter that is a hex digit follows \x1a, the literal is split, or the escape would
  // swallow it. In the case with both cuts, "ab   c  " first loses its trailing blanks and is then
  // capped at 4, so the result ends in two blanks again.
  const struct {
    const char* name;
    std::string text;
    LineRules rules;
    V lines;
  } cases[] = {
      {"empty text", "", lf, {}},
      {"one blank", " ", lf, {" "}},
      {"no empty line after the last end", "a\nb\n", lf, {"a", "b"}},
      {"LF: CR before LF or the end is the line end", "a\r\nb\r", lf, {"a", "b"}},
      {"LF: a lone CR is text", "a\rb\n\r\n", lf, {"a\rb", ""}},
      {"LF: only one CR goes", "a\r\r\n", lf, {"a\r"}},
      {"CR or LF: every end", "a\nb\rc\r\n\r\nd", cr, {"a", "b", "c", "", "d"}},
      {"CR or LF: LF CR is two ends", "a\n\rb", cr, {"a", "", "b"}},
      {"^Z is text without the mark", "a\x1a" "b\r\n", cr, {"a\x1a" "b"}},
      {"^Z ends the text", "a\r\nb\x1a" "c\r\nd", {.end = LineEnd::kCrOrLf, .eof_mark = true}, {"a", "b"}},
      {"^Z at a line's start", "a\r\n\x1a" "b", {.end = LineEnd::kCrOrLf, .eof_mark = true}, {"a"}},
      {"^Z with LF ends", "a\r\x1a", {.end = LineEnd::kLf, .eof_mark = true}, {"a"}},
      {"blanks kept", "a \t\n", lf, {"a \t"}},
      {"blanks, tabs and CRs cut", "a \t\r \r\n b", {.cut_trailing_blanks = true}, {"a", " b"}},
      {"length cap skips the rest", "abcdef\r\nxy", {.end = LineEnd::kCrOrLf, .max_length = 3}, {"abc", "xy"}},
      {"cap after the CR goes", "abc\r\n", {.max_length = 3}, {"abc"}},
      {"cap after blanks are cut", "ab   c  \n", {.cut_trailing_blanks = true, .max_length = 4}, {"ab  "}},
      {"line count cap", "1\n2\n3\n", {.max_lines = 2}, {"1", "2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text, c.rules), c.lines) << c.name;
}

TEST(LineReader, PositionCountsLineEndsAndStopsAtTheMark) {
  LineReader reader("ab\r\ncd\r\x1a" "ef", {.end = LineEnd::kCrOrLf, .eof_mark = true});
  EXPECT_EQ(reader.Next(), "ab");
  // Two letters plus CR LF make 4.
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.Next(), "cd");
  // "cd" and its lone CR add 3; the mark at offset 7 is not counted.
  EXPECT_EQ(reader.position(), 7u);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Next(), std::nullopt);
  // A call to Next() at the end leaves the position alone.
  EXPECT_EQ(reader.position(), 7u);
}

}  // namespace
}  // namespace doorkit
