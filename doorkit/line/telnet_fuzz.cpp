// Telnet codec: random input decodes without harm; after any input, a run
// of data longer than a sub-negotiation may be brings the decoder back to
// data, so the bytes that follow arrive whole; and any data sent through
// Encode comes back unchanged, however it is cut into chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/line/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string encoded = doorkit::telnet::Encode(input);
  {
    doorkit::telnet::Decoder d;
    d.StartNegotiation();
    std::string out, replies;
    d.Decode(input, out, replies);
    if (out.size() > input.size() || replies.size() % 3 != 0) std::abort();
    d.Decode(std::string(doorkit::telnet::kMaxSubnegotiation + 2, 'x'), out, replies);
    out.clear();
    d.Decode(encoded, out, replies);
    if (out != input) std::abort();
  }
  doorkit::telnet::Decoder d;
  std::string out, replies;
  const size_t step = size > 0 ? (data[0] % 7) + 1 : 1;
  for (size_t pos = 0; pos < encoded.size(); pos += step)
    d.Decode(std::string_view(encoded).substr(pos, step), out, replies);
  if (out != input || !replies.empty()) std::abort();
  return 0;
}
