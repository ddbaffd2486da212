// Line-oriented text files of a game (logbook, message book, travel record).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doorkit/base/text_lines.h"

namespace games {

/// The lines of a game's text file: a line ends at CR LF, LF or a lone CR;
/// ^Z is a character like any other; each line is cut to `max_length`
/// characters, the rest of it skipped.
inline std::vector<std::string> SplitTextLines(std::string_view text, std::size_t max_length) {
  return doorkit::SplitLines(text, {.end = doorkit::LineEnd::kCrOrLf, .max_length = max_length});
}

}  // namespace games
