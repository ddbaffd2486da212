// The kit's log, DOORKIT.LOG in the program's directory: one line per end of
// a call that is not the caller's own choice (lost carrier, time used up,
// idle limit), per run-time error and per refusal the sysop should know of.
//
//     2026-03-14 06:12:30 node 1 Carrier lost.
//
// Every line is one write on a file opened for appending, under the file's
// lock (flock), so the lines of several nodes never mix and a line that
// does not fit is cut back whole. The log is opened as the data files are
// (doorkit/files/sharedfile.h): a symbolic link, a FIFO, a device or anything
// else but a plain file under its name is never written to.
#pragma once

#include <string>
#include <string_view>

#include "doorkit/base/clock.h"

namespace doorkit {

inline constexpr const char* kKitLogName = "DOORKIT.LOG";

/// Appends one stamped line to the log at `path`. A log that cannot be
/// opened or is no plain file is passed over (the log must never end a
/// call); the first time in a process the sysop is told on standard error,
/// unless that is the caller's line.
void AppendKitLog(const std::string& path, int node, const DateTime& when, std::string_view message);

/// What keeps a log at `path` from being written (no plain file, a link,
/// not writable, or a directory where it cannot be made); empty when
/// nothing does. For the installation check.
std::string KitLogProblem(const std::string& path);

}  // namespace doorkit
