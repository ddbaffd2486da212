// The text-to-number rule every program of the door uses for numbers in
// files and typed texts: blanks at either end are skipped, a sign may lead,
// and a text that is not a whole number (an empty one too) gives 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace doorkit {

/// The number in `text`; values beyond the int range are clamped to it.
int NumberFromText(std::string_view text);
/// NumberFromText clamped to -32768..32767, for 16-bit values.
int16_t Int16FromText(std::string_view text);

}  // namespace doorkit
