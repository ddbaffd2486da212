// Line-oriented text files of a game (logbook, message book, travel record).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace games {

/// The lines of a text file. A line ends at CR LF, LF or a lone CR; text
/// after the last line end is a last line; an empty text has no line. Each
/// line is cut to `max_length` characters, the rest of it skipped.
std::vector<std::string> SplitTextLines(std::string_view text, std::size_t max_length);

}  // namespace games
