// What goes on the caller's line: the difference between what his terminal
// shows and what the door's screen model holds.
//
// The door writes into its screen model only. At each flush the renderer
// compares the model with its own model of the caller's terminal and sends
// the bytes that bring the terminal there: cells that already show are
// passed over with the shortest cursor move (or written again where that is
// shorter), changed cells get the smallest colour change, the rest of a row
// that is to become blank an erase to its end, and a screen that is mostly
// new a clear first. AVATAR callers get ^Y runs (joined across the end of
// a row), a row's background as a run with its texts written over it, or a
// whole screen drawn background first and then colour by colour, whichever
// is shortest. A frame is a sequence of whole codes; it may be cut after
// any of them, so a screen file stopped by the caller leaves his terminal
// in a known state.
//
// The caller's terminal is an ANSI-BBS terminal, or one that speaks the
// AVATAR subset in doorkit/terminal/codes.h (which no host that puts a CR before
// every LF can garble):
// - ANSI erasing (ESC[2J, ESC[K) blanks in the current colour, background
//   included, as BBS terminals and ANSI.SYS do. (A picture renderer that
//   erases in black would show such rows differently; the door's live
//   output is for terminals.) AVATAR erases (^V^G, and the rows a line
//   feed brings up) only where the blanks are to be on black, and ^L is
//   sent in a colour on black and leaves the colour unknown.
// - Whether writing column 80 wraps at once or at the next character
//   differs between terminals: the next glyph goes to column 1 of the next
//   row on both, so writing goes on there; any other move after it is
//   absolute. The cell of row 25, column 80 is never written directly (it
//   would scroll): it is written at column 79 and pushed right by inserting
//   the cell of column 79 before it (ESC[@, AVATAR's insert mode).
// - ESC[2J homes the cursor on BBS terminals but not on xterm-like ones, so
//   the next move after it is absolute too.
// - A screen that moved up (lines written at the bottom) is scrolled on the
//   terminal too, with line feeds on its last row.
// - The terminal's colour after a frame is left as the frame needs it: the
//   next frame starts from it, and the door's current colour only matters
//   for the cells it writes.
// - The cursor goes where the frame is asked to put it: the screen's own
//   cursor, or, while the door waits for a key that goes into no field, a
//   place at the edge of what is drawn (RestingPlace).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorkit/terminal/screen.h"

namespace doorkit {

/// The bytes of one frame and the places where they may be cut.
struct Frame {
  struct Cut {
    size_t end;               // bytes [0, end) are whole codes
    bool cursor_known;        // the terminal's cursor is certain after them
    bool attribute_known = true;  // and its colour (not after an AVATAR clear)
  };
  std::string bytes;
  std::vector<Cut> cuts;  // ascending; the last ends at bytes.size()
  bool empty() const { return bytes.empty(); }
};

class FrameRenderer {
 public:
  explicit FrameRenderer(bool avatar = false);

  /// AVATAR codes from the next frame on.
  void SetAvatar(bool on);
  /// The terminal has `rows` rows (fewer than 25: the targets are screens
  /// of that height, see doorkit/terminal/fit_rows.h); the next frame draws all.
  void SetRows(int rows) {
    shown_.SetRows(rows);
    valid_ = false;
  }
  int rows() const { return shown_.rows(); }
  bool avatar() const { return avatar_; }
  /// The terminal's contents are unknown (start of the call, repaint): the
  /// next frame resets the colour, clears and draws everything.
  void Invalidate() { valid_ = false; }

  /// The frame that brings the terminal to `target`'s cells and cursor,
  /// followed by the bells `target` has rung since the terminal heard the
  /// last one. Empty when the terminal shows it already.
  Frame Render(const Screen& target) const { return Render(target, target.column(), target.row()); }
  /// The same with the cursor at `column`, `row` instead of target's.
  Frame Render(const Screen& target, int column, int row) const;
  /// Takes note that `bytes`, whole codes of a frame of Render, reached the
  /// terminal; `after` is the frame's cut after them.
  void Sent(std::string_view bytes, const Frame::Cut& after);

  /// What the caller's terminal shows.
  const Screen& shown() const { return shown_; }

 private:
  Screen shown_;
  bool avatar_ = false;
  bool valid_ = false;
  bool cursor_known_ = false;
  bool attribute_known_ = false;
};

/// Where the cursor waits for a key that goes into no field: column 80 of
/// the lowest row that shows anything (a glyph, or a background other than
/// black), at the edge of the picture rather than in it; the screen's own
/// cursor when nothing shows.
std::pair<int, int> RestingPlace(const Screen& screen);

}  // namespace doorkit
