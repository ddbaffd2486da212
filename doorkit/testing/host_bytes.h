// What hosts do to the door's bytes on their way to the caller.
#pragma once

#include <string>
#include <string_view>

namespace doorkit::testing {

/// The bytes as a host that puts a CR before every LF passes them on
/// (ENiGMA½'s doors, a pty with the line discipline's LF to CR LF on).
inline std::string WithCrBeforeLf(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace doorkit::testing
