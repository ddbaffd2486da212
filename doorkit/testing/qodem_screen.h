// A caller's screen as qodem 1.0.1 shows AVATAR, where it differs from the
// door's model (read in qodem's avatar.c and scrollback.c, and seen on the
// real terminal):
// - ^V^A takes bit 7 as blink (AVT/0 masks it);
// - ^V^G erases in black, not in the current colour;
// - ^L clears in the colour qodem has at that moment and leaves colour 7
//   (AVT/0: colour 3); with the cursor in column 80 it leaves that column
//   of rows 1 to 24 as it was;
// - a line feed on the last row brings up a black row;
// - 05 (answered, not shown) and 0B (a line feed) are no glyphs.
// Compare with VisiblySame: a blank shows only its background.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "doorkit/terminal/screen.h"
#include "doorkit/testing/looks_same.h"

namespace doorkit::testing {

class QodemScreen {
 public:
  QodemScreen() { s_.SetAvatar(true); }
  const Screen& screen() const { return s_; }
  /// A byte qodem would take otherwise than the door's model, sent as a glyph.
  const std::string& fault() const { return fault_; }

  void Feed(std::string_view bytes) {
    for (char ch : bytes) Step(static_cast<unsigned char>(ch));
  }

 private:
  void Step(unsigned char b) {
    const bool ground = !s_.InSequence();
    const int attr = s_.attribute(), column = s_.column(), row = s_.row();
    if (ground && b == 0x0C)
      for (int r = 1; r < Screen::kRows; ++r) column80_[static_cast<size_t>(r - 1)] = s_.At(Screen::kColumns, r);
    if (ground && (b == 0x05 || b == 0x0B) && fault_.empty()) fault_ = "byte " + std::to_string(b) + " as a glyph";
    if (expect_ == kRunGlyph && (b == 0x05 || (b >= 0x07 && b <= 0x0D)) && fault_.empty())
      fault_ = "byte " + std::to_string(b) + " in a run";
    s_.Feed(std::string_view(reinterpret_cast<const char*>(&b), 1));
    const Expect was = expect_;
    expect_ = kNothing;
    if (ground && b == 0x16) expect_ = kCommand;
    if (ground && b == 0x19) expect_ = kRunGlyph;
    if (was == kCommand && b == 0x01) expect_ = kColour;
    if (ground && b == 0x0C) {
      // Cleared in the colour it had (the colour pair: no bright, no blink); colour 7 after.
      Put(std::string{0x16, 0x01, static_cast<char>(attr & 0x77)});
      Put("\x1b[2J\x16\x01\x07");
      if (column == Screen::kColumns) {
        for (int r = 1; r < Screen::kRows; ++r) {
          const Cell kept = column80_[static_cast<size_t>(r - 1)];
          Put(std::string{0x16, 0x08, static_cast<char>(r), static_cast<char>(Screen::kColumns), 0x16, 0x01,
                          static_cast<char>(kept.attr & 0x7F)});
          if (kept.attr & 0x80) Put("\x16\x02");
          Put(std::string{0x19, static_cast<char>(kept.ch), 0x01});
        }
        Put("\x16\x08\x01\x01\x16\x01\x07");
      }
    } else if (was == kCommand && b == 0x07) {
      Put("\x16\x01\x07\x1b[K");
      Restore(attr, column, row);
    } else if (was == kColour && (b & 0x80)) {
      Put("\x16\x02");
    } else if (ground && b == 0x0A && row == Screen::kRows) {
      Put("\x16\x01\x07\x1b[25;1H\x1b[K");
      Restore(attr, s_.column(), Screen::kRows);
    }
  }

  void Put(std::string_view bytes) { s_.Feed(bytes); }
  void Restore(int attr, int column, int row) {
    Put(std::string{0x16, 0x08, static_cast<char>(row), static_cast<char>(column), 0x16, 0x01,
                    static_cast<char>(attr & 0x7F)});
    if (attr & 0x80) Put("\x16\x02");
  }

  enum Expect { kNothing, kCommand, kColour, kRunGlyph } expect_ = kNothing;
  Screen s_;
  std::array<Cell, Screen::kRows - 1> column80_{};
  std::string fault_;
};

/// The two screens look the same: every glyph in its colour, every blank
/// on its background (the cursor is not compared).
inline bool VisiblySame(const Screen& a, const Screen& b) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kColumns; ++c)
      if (!LooksSame(a.At(c, r), b.At(c, r))) return false;
  return true;
}

}  // namespace doorkit::testing
