// The sixteen colours of the PC's text mode by name, as Door and Console
// take them: SetForeground 0-15, and blinking with the bit of 128 added;
// SetBackground 0-7 only.
#pragma once

namespace doorkit::colours {

inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6, kLightGrey = 7;
inline constexpr int kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12;
inline constexpr int kLightMagenta = 13, kYellow = 14, kWhite = 15;

/// `colour` blinking, as a foreground.
constexpr int Blinking(int colour) { return 128 + colour; }

}  // namespace doorkit::colours
