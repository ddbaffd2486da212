// The shortest terminal codes between two states of a caller's terminal,
// in ANSI and in AVATAR. Each returns "" when nothing changes.
#pragma once

#include <string>

namespace doorkit {

/// SGR from attribute `from` to `to` (PC attributes; the blink bit is 128).
std::string AnsiAttributeCode(int from, int to);
/// ^V^A, and ^V^B for blink, from `from` to `to`.
std::string AvatarAttributeCode(int from, int to);
/// The cursor from column c0, row r0 to column c, row r (1-based, on screen).
std::string AnsiMoveCode(int c0, int r0, int c, int r);
std::string AvatarMoveCode(int c0, int r0, int c, int r);

}  // namespace doorkit
