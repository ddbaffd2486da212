// Screen sources and their translation into ANSI and AVATAR files.
//
// A source (.scr, UTF-8) is a text picture with a parallel colour layer:
//
//     # comment
//     colour g 70            key g is attribute 0x70 (hex: bg, fg; 8x blinks)
//     default g              key for colour lines left empty
//     picture
//     ...up to 25 lines of up to 80 characters...
//     colours
//     ...one key per character; a line's missing tail repeats its last key...
//     end
//
// Animations add sprites and frames drawn one after another:
//
//     sprite plane           (text and colours as above, ended by "end";
//     ...                     a blank key or a missing tail is transparent)
//     pause 1                one-second pause (display code 23) before the
//     frame plane 10 12      next frame: the picture with the sprite's top
//                            left corner at column 10, row 12
//
// Two decorations draw the house style on the latest picture or page (before
// its frames), over what the picture holds there:
//
//     header 50 Spielbildschirm | Die Jagd nach dem Unbekannten
//                            the header bar in rows 1-2, 50 columns wide, the
//                            title from column 16 and an optional second line
//                            after "|", its shadow in column 51 and row 3
//     shadow 5 7 30 9        the drop shadow of the box at column 5, row 7,
//                            30 wide and 9 high: one column to the right and
//                            half a row below, in dark grey
//
// A screen too long for one page goes on with "page" (text and colours as
// for "picture"): the file waits for Enter (display code 1), clears the
// screen and draws the next page.
//
// Text is converted to CP437; control characters and the backtick (which
// opens a display code) are refused.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "screens/fields.h"

namespace screens {

struct PictureCell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
  bool operator==(const PictureCell&) const = default;
};

constexpr int kColumns = 80;
constexpr int kRows = 25;
using Grid = std::array<std::array<PictureCell, kColumns>, kRows>;  // [row-1][column-1]

struct Step {
  int pauses = 0;  // one-second pauses before this frame
  Grid grid;
  bool new_page = false;  // waits for Enter, then clears and draws it whole
};

using Mask = std::array<std::array<bool, kColumns>, kRows>;  // [row-1][column-1]

struct Picture {
  Grid grid;                // the screen as first drawn
  Mask blank{};             // cells that stay true blanks (the fields)
  std::vector<Step> steps;  // animation frames and further pages after it
  int end_attribute = 0x03;
  int end_column = 1;
  int end_row = 25;
};

class SourceError : public std::runtime_error {
 public:
  SourceError(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

/// Reads a source; throws SourceError for anything malformed.
Picture ParseSource(std::string_view utf8);

/// Blanks the screen's fields on their backgrounds and takes its end state;
/// returns a complaint for every field cell the picture had drawn on.
std::vector<std::string> ApplyFields(Picture& picture, const ScreenFields& screen);

/// Checks a regional map: every town of `map` has its symbol on light grey at
/// its marker position. Returns the complaints.
std::vector<std::string> CheckTownMarks(const Grid& grid, int map);

/// What a caller sees: the same colours in the upper and lower half of a
/// blank, full block or half block (each stands for the others); a blank
/// that blinks shows its background and blink bit; any other character in
/// the same attribute.
bool ShowsAs(const PictureCell& have, const PictureCell& want);

/// The files: every cell shows as in the picture; the end attribute and
/// cursor are the picture's exactly.
std::string EncodeAnsi(const Picture& picture);
std::string EncodeAvatar(const Picture& picture);

/// The length of a plain greedy encoding of the picture's pages and end
/// state (each page cleared black, cells written in order, the cursor moved
/// over cells that show already when that is shorter, trailing blanks
/// erased; animation frames left out): the yardstick the files are measured
/// against.
size_t GreedyLength(const Picture& picture, bool avatar);

/// Parse and fields: what the generator does before encoding.
/// `name` is the screen's name; throws SourceError, or std::runtime_error
/// for a name that is not in the table or a picture that breaks a field.
Picture BuildScreen(std::string_view name, std::string_view utf8);

}  // namespace screens
