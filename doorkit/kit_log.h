// The kit's log, DOORKIT.LOG in the program's directory: one line per end of
// a call that is not the caller's own choice (lost carrier, time used up,
// idle limit), per run-time error and per refusal the sysop should know of.
//
//     2026-03-14 06:12:30 node 1 Carrier lost.
//
// Every line is one write on a file opened for appending, so the lines of
// several nodes never mix.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/clock.h"

namespace doorkit {

inline constexpr const char* kKitLogName = "DOORKIT.LOG";

/// Appends one stamped line to the log at `path`; a log that cannot be
/// opened is passed over (the log must never end a call).
void AppendKitLog(const std::string& path, int node, const DateTime& when, std::string_view message);

}  // namespace doorkit
