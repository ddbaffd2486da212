// The receive loop of the caller's lines: one wait with a deadline on a
// file descriptor, for stdin/stdout and for a socket alike. What the bytes
// mean (telnet or not) is the line's business.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace doorkit {

/// Turns bytes read into the caller's input, appended to `out`. Returns
/// false when the line was lost meanwhile (an answer could not be sent).
using TakeBytes = std::function<bool(std::string_view bytes, std::string& out)>;

/// Waits at most `timeout_ms` (negative: no limit; 0: only what is there
/// now) for bytes on `fd`, reads them (`socket`: without blocking, as the
/// socket is shared with the host) and passes them through `take`, or
/// appends them to `out` when `take` is empty. Bytes that give no input,
/// such as telnet commands alone, do not end the wait. Returns false when
/// the carrier is gone: a hang-up signal (HungUp), end of file, a hang-up or
/// error on `fd`, a failed read, or `take` says so; true otherwise, also
/// when nothing came in time.
bool ReceiveInput(int fd, bool socket, int timeout_ms, std::string& out, const TakeBytes& take = {});

}  // namespace doorkit
