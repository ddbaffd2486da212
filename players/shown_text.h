// Texts read from data files on their way to the caller's screen.
#pragma once

#include <string>
#include <string_view>

namespace players {

/// `text` with every byte below 32 shown as a blank: a control byte in a
/// file would otherwise act on the way out (1 waits for Enter, 12 clears the
/// screen, 27 starts a terminal code).
std::string ShownText(std::string_view text);

}  // namespace players
