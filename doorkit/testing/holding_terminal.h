// A terminal that holds the wrap after column 80, as xterm-like terminals
// do: the cursor stays on the last column until the next character, which
// goes to column 1 of the next row; any move ends the held wrap. The kit's
// own screen model wraps at once, as BBS terminals do.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/terminal/screen.h"

namespace doorkit::testing {

inline bool IsTerminalControl(unsigned char b, bool avatar) {
  return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == 0x1B ||
         (avatar && (b == 0x16 || b == 0x19));
}

// A terminal that holds the wrap after column 80: the cursor stays on the
// last column until the next character, which goes to the next row.
class HoldingTerminal {
 public:
  void SetAvatar(bool on) { screen_.SetAvatar(on); }
  void SetRows(int rows) { screen_.SetRows(rows); }
  const Screen& screen() const { return screen_; }

  void Feed(std::string_view bytes) {
    for (char c : bytes) Step(static_cast<unsigned char>(c));
  }

 private:
  void Hold(int row) {
    screen_.Feed("\x1b[" + std::to_string(row) + ";80H");
    held_row_ = row;
  }
  void Unhold() {
    if (held_row_ == 0) return;
    screen_.Feed("\x1b[" + std::to_string(held_row_ + 1) + "H");
    held_row_ = 0;
  }

  void Step(unsigned char b) {
    const bool ground = !screen_.InSequence() && run_ == 0;
    const bool avatar = screen_.avatar();
    if (ground && (!IsTerminalControl(b, avatar) || (avatar && b == 0x19))) Unhold();
    const int column = screen_.column(), row = screen_.row();
    if (ground && avatar && b == 0x19) {
      run_ = 2;  // ^Y: the character, then the count
      run_column_ = column;
      screen_.Feed(std::string_view(reinterpret_cast<const char*>(&b), 1));
      return;
    }
    screen_.Feed(std::string_view(reinterpret_cast<const char*>(&b), 1));
    if (run_ > 0) {
      if (--run_ == 0 && b > 0 && (run_column_ - 1 + b) % 80 == 0) Hold(screen_.row() - 1);
      return;
    }
    if (ground && !IsTerminalControl(b, avatar) && column == 80 && row < screen_.rows()) {
      Hold(row);
      return;
    }
    // Any move ends the held wrap, also one to the place it holds at (a
    // cursor position, as VT terminals do); a colour does not.
    if (screen_.InSequence()) {
      sequence_ += static_cast<char>(b);
      return;
    }
    sequence_ += static_cast<char>(b);
    const bool positioned = (sequence_.size() >= 2 && sequence_[0] == 0x16 &&
                             (sequence_[1] == 0x08 || (sequence_[1] >= 0x03 && sequence_[1] <= 0x06))) ||
                            (sequence_[0] == 0x1b && std::string_view("ABCDH").find(sequence_.back()) != std::string_view::npos);
    sequence_.clear();
    if (held_row_ != 0 && (positioned || screen_.column() != 80 || screen_.row() != held_row_)) held_row_ = 0;
  }

  Screen screen_;
  std::string sequence_;  // the code being received
  int held_row_ = 0;
  int run_ = 0;
  int run_column_ = 1;
};

}  // namespace doorkit::testing
