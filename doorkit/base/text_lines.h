// The one way the door's programs cut a text file into lines. Every file
// format names the rules it is read with (LineRules); the rules common to
// all of them: text after the last line end is a last line, a text that
// ends with a line end has no empty line after it, and an empty text has
// no line at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit {

/// What ends a line.
enum class LineEnd {
  /// LF. A CR just before it (or before the end of the text) is part of
  /// the line end, so CR LF and LF lines read alike; a CR elsewhere is text.
  kLf,
  /// CR LF, LF or a lone CR: DOS text files as any editor leaves them.
  kCrOrLf,
};

/// How one file format is read. Unset rules take nothing away.
struct LineRules {
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  LineEnd end = LineEnd::kLf;
  /// ^Z (26), the DOS end-of-file mark, ends the text: the characters
  /// before it on its line are a last line, nothing after it is read.
  bool eof_mark = false;
  /// Blanks, tabs and CRs at the end of a line are cut (before max_length).
  bool cut_trailing_blanks = false;
  /// A longer line is cut to this many characters; the rest of it is skipped.
  std::size_t max_length = kNoLimit;
  /// Lines after this many are not read.
  std::size_t max_lines = kNoLimit;
};

/// Reads a text line by line; the lines are views into the text.
class LineReader {
 public:
  LineReader(std::string_view text, const LineRules& rules) : text_(text), rules_(rules) {}

  /// The next line without its line end; nullopt when the text is done.
  std::optional<std::string_view> Next();
  /// No line is left.
  bool AtEnd() const;
  /// How many bytes of the text the lines read so far took, line ends included.
  std::size_t position() const { return position_; }

 private:
  std::string_view text_;
  LineRules rules_;
  std::size_t position_ = 0;
  std::size_t lines_ = 0;
};

/// All lines of `text`.
std::vector<std::string> SplitLines(std::string_view text, const LineRules& rules);

}  // namespace doorkit
