// Feeds caller-side terminal bytes to the screen model. The first byte picks
// AVATAR on (odd) or off. Checks: the cursor stays on the screen, feeding
// byte by byte gives the same screen as one feed, the screen's images
// reproduce it, and the local renderer copes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doorkit/terminal/local_render.h"
#include "doorkit/terminal/screen.h"

namespace {

bool Same(const doorkit::Screen& a, const doorkit::Screen& b, bool check_sequence) {
  for (int r = 1; r <= doorkit::Screen::kRows; ++r)
    for (int c = 1; c <= doorkit::Screen::kColumns; ++c)
      if (!(a.At(c, r) == b.At(c, r))) return false;
  return a.column() == b.column() && a.row() == b.row() && a.attribute() == b.attribute() &&
         (!check_sequence || a.InSequence() == b.InSequence());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool avatar = data[0] & 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  doorkit::Screen whole;
  whole.SetAvatar(avatar);
  whole.Feed(bytes);
  if (whole.column() < 1 || whole.column() > 80 || whole.row() < 1 || whole.row() > 25) abort();

  doorkit::Screen single;
  single.SetAvatar(avatar);
  for (char c : bytes) {
    single.Feed(std::string_view(&c, 1));
    if (single.column() < 1 || single.column() > 80 || single.row() < 1 || single.row() > 25) abort();
  }
  if (!Same(whole, single, true)) abort();

  if (!whole.InSequence()) {
    doorkit::Screen copy;
    copy.SetAvatar(true);
    copy.Feed(whole.AvatarImage());
    if (!Same(whole, copy, true)) abort();
    if (!avatar) {  // an ANSI-fed screen holds no control glyphs, so ANSI can show it all
      doorkit::Screen ansi;
      ansi.Feed(whole.AnsiImage());
      if (!Same(whole, ansi, true)) abort();
    }
  }

  doorkit::LocalRenderer renderer;
  renderer.Render(single);
  if (!renderer.Render(whole).empty()) abort();
  return 0;
}
