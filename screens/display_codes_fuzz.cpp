// Fuzz target: the display codes on arbitrary text, cut into several Writes,
// on a door whose caller never types (a wait for Enter ends the call).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doorkit/kit/door.h"
#include "doorkit/base/errors.h"
#include "doorkit/testing/fakes.h"
#include "screens/display_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A caller who never types: a wait for Enter ends the call.
  doorkit::CallInfo info = doorkit::testing::DoorHarness::DefaultInfo();
  info.ansi = (data[0] & 1) != 0;
  doorkit::testing::DoorHarness h(info);
  doorkit::Door& door = h.door();
  if (data[0] & 2) door.UseAvatar(true);
  screens::DisplayCodes codes;
  door.SetTextFilter(&codes);
  // The first byte's high bits pick the piece length; 0 writes it all at once.
  size_t piece = data[0] >> 2;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    while (!text.empty()) {
      size_t n = piece == 0 ? text.size() : std::min(piece, text.size());
      door.Write(text.substr(0, n));
      text.remove_prefix(n);
      if (codes.buffer().size() > 10) std::abort();
      if (door.Column() < 1 || door.Column() > 81 || door.Row() < 1 || door.Row() > 25) std::abort();
    }
  } catch (const doorkit::CallEnded&) {
  }
  return 0;
}
