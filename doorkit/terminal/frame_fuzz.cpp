// Frames between any two screens: the input is split at its first byte 0xFF
// into what the terminal was shown and what the door's screen then holds
// (both fed as terminal bytes); the first byte picks AVATAR (odd) or ANSI,
// and (bit 1) whether the cursor is to rest at the edge of the picture.
// Checks: the frame brings the terminal to the door's screen (cells as
// they look, and cursor), never cuts a code in two, carries no byte 10 or 13 inside a
// code and an LF only in column 1, shows the same behind a host that puts
// a CR before every LF and (AVATAR) on qodem, and is empty when sent again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "doorkit/terminal/codes.h"
#include "doorkit/terminal/frame.h"
#include "doorkit/testing/looks_same.h"
#include "doorkit/testing/qodem_screen.h"
#include "doorkit/testing/host_bytes.h"

namespace {

bool Same(const doorkit::Screen& a, const doorkit::Screen& b, bool avatar, std::pair<int, int> cursor) {
  for (int r = 1; r <= doorkit::Screen::kRows; ++r)
    for (int c = 1; c <= doorkit::Screen::kColumns; ++c) {
      doorkit::Cell want = b.At(c, r);
      // Bytes the terminal takes as controls show as blanks.
      if (avatar ? !doorkit::AvatarShowsGlyph(want.ch) : !doorkit::AnsiGlyphByte(want.ch)) want.ch = ' ';
      if (!doorkit::testing::LooksSame(a.At(c, r), want)) return false;
    }
  return a.column() == cursor.first && a.row() == cursor.second;
}

void Send(doorkit::FrameRenderer& r, const doorkit::Frame& f) {
  // Bytes 10 and 13 only as codes of their own, an LF only in column 1.
  doorkit::Screen s = r.shown();
  const std::string_view bytes = f.bytes;
  for (size_t at = 0; at < bytes.size();) {
    const size_t line = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    s.Feed(bytes.substr(at, line - at));
    if (line == bytes.size()) break;
    if (s.InSequence() || (bytes[line] == '\n' && s.column() != 1)) abort();
    s.Feed(bytes.substr(line, 1));
    at = line + 1;
  }
  size_t done = 0;
  for (const doorkit::Frame::Cut& cut : f.cuts) {
    if (cut.end <= done) abort();
    const std::string_view piece = std::string_view(f.bytes).substr(done, cut.end - done);
    r.Sent(piece, cut);
    if (r.shown().InSequence()) abort();
    done = cut.end;
  }
  if (done != f.bytes.size()) abort();
}

using doorkit::testing::WithCrBeforeLf;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool avatar = data[0] & 1;
  const bool resting = data[0] & 2;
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
  doorkit::Screen behind_host;
  behind_host.SetAvatar(avatar);
  doorkit::testing::QodemScreen qodem;
  for (const doorkit::Screen* target : {&first, &second}) {
    const auto cursor = resting ? doorkit::RestingPlace(*target) : std::pair(target->column(), target->row());
    const doorkit::Frame f = r.Render(*target, cursor.first, cursor.second);
    Send(r, f);
    behind_host.Feed(WithCrBeforeLf(f.bytes));
    if (!Same(r.shown(), *target, avatar, cursor)) abort();
    if (!Same(behind_host, *target, avatar, cursor)) abort();
    if (avatar) {
      // And qodem shows the same picture.
      qodem.Feed(f.bytes);
      if (!qodem.fault().empty() || !doorkit::testing::VisiblySame(qodem.screen(), r.shown())) abort();
    }
    if (!r.Render(*target, cursor.first, cursor.second).empty()) abort();
  }
  return 0;
}
