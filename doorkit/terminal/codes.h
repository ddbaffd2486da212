// The terminal codes the door sends a caller, in ANSI and in AVATAR: the
// shortest colour changes, cursor moves and runs between two states of his
// terminal. Each returns "" when nothing changes.
//
// The AVATAR the door sends is the part of AVATAR/0+ that the terminals in
// use agree on (read in their sources: qodem 1.0.1, IcyTerm), and it
// survives a host between door and caller that turns every LF into CR LF
// (ENiGMA's stdio doors; any pty left with ONLCR): no code carries byte 10
// or 13 among its arguments, a CR is always a code of its own, and an LF is
// sent only where the cursor stands in column 1, so that a CR put before it
// changes nothing. The whole subset:
//
// | bytes              | used for                   | held to                                   |
// |--------------------|----------------------------|-------------------------------------------|
// | `16 01 a`          | colour                     | a never 0A or 0D (LF, CR): bright green and bright magenta on black go as SGR below; a blinking colour is `16 01 a` (bit 7 set only for 8A, 8D) then `16 02` |
// | `16 02`            | blink on                   |                                           |
// | `ESC [ … m`        | colours 0A and 0D only     | parameters 0, 1, 3x, 4x (qodem takes SGR in AVATAR by default, as BBS terminals of the time did; bit 7 of `16 01` is blink there, not masked as AVT/0 says) |
// | `16 03` `04` `05` `06` | cursor one step up, down, left, right |                        |
// | `16 08 r c`        | cursor to row r, column c  | r and c never 10 or 13: such a place is reached from a neighbour by steps, or by writing the cells before it again |
// | `19 c n`           | n times glyph c            | n never 10 or 13 (such a run is cut in two); c a glyph that shows (below) |
// | `16 07`            | erase to the end of the row | only where the rest of the row is to be blank on black: qodem erases in black |
// | `16 09`            | insert mode, for the last cell of the screen | followed at once by `16 05`, which ends it |
// | `0C`               | clear screen, cursor home  | sent in a colour on black (qodem clears in the colour it has); the colour after it is not known (3 in AVT/0, 7 in qodem) |
// | `0D`               | cursor to column 1         |                                           |
// | `0A`               | one row down (scrolls on row 25) | only in column 1                    |
// | `07`               | bell                       |                                           |
// | glyph bytes        | 01-04, 06, 0E-15, 17, 18, 1A, 1C-FF as themselves; 16, 19 and 1B as `19 c 01` | 00, 05 (qodem answers it), 07-0D show as blanks |
//
// Not used: `16 0A` (its command byte is an LF), `16 0B`, `16 0C`, `16 0D`
// (implementations disagree on the area), `16 0E`, `16 19` patterns.
#pragma once

#include <string>

namespace doorkit {

/// SGR from attribute `from` to `to` (PC attributes; the blink bit is 128);
/// `from` -1: the terminal's colour is not known (the code sets it whole).
std::string AnsiAttributeCode(int from, int to);
/// The AVATAR codes from attribute `from` to `to` (-1: not known), within
/// the subset above.
std::string AvatarAttributeCode(int from, int to);

/// The cursor from column c0, row r0 to column c, row r (1-based, on
/// screen); c0 = 0: where the cursor is is not known.
std::string AnsiMoveCode(int c0, int r0, int c, int r);
std::string AvatarMoveCode(int c0, int r0, int c, int r);
/// Their lengths, without building them (for planning).
int AnsiMoveLength(int c0, int r0, int c, int r);
int AvatarMoveLength(int c0, int r0, int c, int r);

/// Whether byte `c`, sent as itself, shows as its CP437 glyph (not a control).
bool AnsiGlyphByte(unsigned char c);
bool AvatarGlyphByte(unsigned char c);
/// Whether AVATAR can show glyph `c` at all: as itself, or as a run of one.
bool AvatarShowsGlyph(unsigned char c);
/// `count` (1-255) copies of glyph `c` (which AVATAR shows) on the row:
/// ^Y runs and plain bytes, whichever is shorter, never a count of 10 or 13.
std::string AvatarRun(unsigned char c, int count);
/// Its length.
int AvatarRunLength(unsigned char c, int count);

}  // namespace doorkit
