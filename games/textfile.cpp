/*
 * Walks the text once, copying each line up to the length limit and stepping over its line end.
 */
#include "games/textfile.h"

namespace games {

std::vector<std::string> SplitTextLines(std::string_view text, std::size_t max_length) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, std::min(end - pos, max_length)));
    pos = end;
    // CR LF is skipped as one end, but "a\n\rb" gives "a", "" and "b".
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

}  // namespace games
