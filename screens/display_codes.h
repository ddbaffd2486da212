// The door's display codes: a backtick, a letter, numbers and a colon in any
// text on its way to the caller, turned into colours, cursor moves and runs.
//
//     `A110:  whole attribute 110 (only for a caller with ANSI or AVATAR)
//     `B0:    background 0          `F14:   foreground 14 (16 and up blink)
//     `H:     bright bit on         `L:     bright bit off
//     `X5:    column 5              `X-3:   three columns left (not past 1)
//     `Y+2:   two rows down         `G10,+1: column 10, one row down
//     `D196,50:  50 times character 196 (the count modulo 256)
//     `C:     at the start of a Write: centre the text's first line
//     ``      one backtick
//
// A code is collected in a buffer of at most 10 characters that lives from
// one Write to the next; a character that cannot belong to the code writes
// the buffer out as plain text. Outside a code the control characters act:
// 1 waits for Enter, 7 rings the bell, 12 clears the screen, 23 pauses a
// second, 26 is dropped, and 6 or 11 with the next character is a text code
// the kit fills in. Everything else (ANSI and AVATAR codes too) is sent on
// unchanged; once the caller has chosen AVATAR display, the argument bytes
// of AVATAR commands (which may be 1, 12 or a backtick) pass untouched.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/kit/door.h"

namespace screens {

class DisplayCodes : public doorkit::TextFilter {
 public:
  /// Passes one Write's text through the codes to the door.
  void Put(doorkit::Door& door, std::string_view text) override;

  /// Forgets a code or text code begun and not yet ended.
  void Reset() override;
  /// The code collected so far (empty between codes).
  const std::string& buffer() const { return buffer_; }

  /// The visible length of a text's first line: codes removed, text codes
  /// counted as what replaces them.
  static int VisibleLength(const doorkit::Door& door, std::string_view text);

 private:
  std::string buffer_;
  unsigned char pending_control_ = 0;  // 6 or 11 waiting for its character
  // An AVATAR command being passed through: its state and the bytes left.
  enum class Avatar { kOutside, kCommand, kPatternLength, kArguments } avatar_ = Avatar::kOutside;
  int avatar_left_ = 0;
  bool PassAvatar(unsigned char ch, bool avatar_on);
};

}  // namespace screens
