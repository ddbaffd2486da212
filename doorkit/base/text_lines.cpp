/*
 * Cuts a text into lines by moving one position forward through it. LineReader hands out views, so
 * the text must outlive them; SplitLines drains a reader and copies each line.
 */
#include "doorkit/base/text_lines.h"

namespace doorkit {
namespace {

constexpr char kEofMark = '\x1A';

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool LineReader::AtEnd() const {
  // The size check comes first because the mark test indexes the text.
  return position_ >= text_.size() || lines_ >= rules_.max_lines ||
         (rules_.eof_mark && text_[position_] == kEofMark);
}

std::optional<std::string_view> LineReader::Next() {
  if (AtEnd()) return std::nullopt;
  const bool cr_ends = rules_.end == LineEnd::kCrOrLf;
  const std::string_view stops = cr_ends ? (rules_.eof_mark ? "\r\n\x1A" : "\r\n")
                                         : (rules_.eof_mark ? std::string_view("\n\x1A") : "\n");
  std::size_t end = text_.find_first_of(stops, position_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view line = text_.substr(position_, end - position_);
  // A ^Z found here is not stepped over, so the next AtEnd() still sees it and reading stops.
  position_ = end;
  // CR is taken before LF, so CR LF is one line end but LF CR is two.
  if (cr_ends && position_ < text_.size() && text_[position_] == '\r') ++position_;
  if (position_ < text_.size() && text_[position_] == '\n') ++position_;
  if (!cr_ends && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (rules_.cut_trailing_blanks)
    while (!line.empty() && IsTrailingBlank(line.back())) line.remove_suffix(1);
  ++lines_;
  return line.substr(0, rules_.max_length);
}

std::vector<std::string> SplitLines(std::string_view text, const LineRules& rules) {
  std::vector<std::string> lines;
  LineReader reader(text, rules);
  while (auto line = reader.Next()) lines.emplace_back(*line);
  return lines;
}

}  // namespace doorkit
