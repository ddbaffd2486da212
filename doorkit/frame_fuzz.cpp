// Frames between any two screens: the input is split at its first byte 0xFF
// into what the terminal was shown and what the door's screen then holds
// (both fed as terminal bytes); the first byte picks AVATAR (odd) or ANSI.
// Checks: the frame brings the terminal to the door's screen (cells and
// cursor), never cuts a code in two, and is empty when sent again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doorkit/frame.h"

namespace {

bool Same(const doorkit::Screen& a, const doorkit::Screen& b, bool avatar) {
  for (int r = 1; r <= doorkit::Screen::kRows; ++r)
    for (int c = 1; c <= doorkit::Screen::kColumns; ++c) {
      doorkit::Cell want = b.At(c, r);
      const unsigned char ch = want.ch;
      // Bytes an ANSI terminal takes as controls show as blanks.
      if (!avatar && (ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 27))
        want.ch = ' ';
      if (!(a.At(c, r) == want)) return false;
    }
  return a.column() == b.column() && a.row() == b.row();
}

void Send(doorkit::FrameRenderer& r, const doorkit::Frame& f) {
  size_t done = 0;
  for (const doorkit::Frame::Cut& cut : f.cuts) {
    if (cut.end <= done) abort();
    r.Sent(std::string_view(f.bytes).substr(done, cut.end - done), cut.cursor_known);
    if (r.shown().InSequence()) abort();
    done = cut.end;
  }
  if (done != f.bytes.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool avatar = data[0] & 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = input.find('\xff');
  const std::string_view before = input.substr(0, split);
  const std::string_view after = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  doorkit::Screen first, second;
  // Screens fed as the door's are: AVATAR codes only once AVATAR is chosen.
  first.SetAvatar(avatar);
  second.SetAvatar(avatar);
  first.Feed(before);
  second.Feed(before);
  second.Feed(after);

  doorkit::FrameRenderer r(avatar);
  for (const doorkit::Screen* target : {&first, &second}) {
    Send(r, r.Render(*target));
    if (!Same(r.shown(), *target, avatar)) abort();
    if (!r.Render(*target).empty()) abort();
  }
  return 0;
}
