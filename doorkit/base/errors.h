// How a program of the door ends early.
//
// The kit never calls exit() from deep inside a call: it throws, and the
// program's main() catches, writes the kit's log line and returns the code.
// Stack unwinding releases every file lock and closes every file on the way.
#pragma once

#include <stdexcept>
#include <string>

namespace doorkit {

/// The program ends with this exit code; `reason` goes to the kit's log
/// (empty: nothing is logged).
class EndProgram : public std::runtime_error {
 public:
  EndProgram(int exit_code, std::string reason)
      : std::runtime_error(reason), exit_code_(exit_code), reason_(std::move(reason)) {}
  int exit_code() const { return exit_code_; }
  const std::string& reason() const { return reason_; }

 private:
  int exit_code_;
  std::string reason_;
};

/// The kit ends the call: lost carrier, time used up, idle limit. Exit code 0.
class CallEnded : public EndProgram {
 public:
  explicit CallEnded(std::string reason) : EndProgram(0, std::move(reason)) {}
};

/// An input or output error on a file that is already open: the program ends
/// with the DOS error number as exit code.
class RuntimeError : public EndProgram {
 public:
  RuntimeError(int dos_code, std::string detail);
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// DOS error numbers used as exit codes.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosDiskReadError = 100;
inline constexpr int kDosDiskWriteError = 101;
inline constexpr int kDosFileNotOpen = 103;

/// The DOS error number for an errno value; `writing` picks 101 over 100 for
/// errors that have no closer DOS meaning.
int DosErrorFromErrno(int err, bool writing);

/// Throws RuntimeError for errno `err` (detail names the file and the step).
[[noreturn]] void ThrowIoError(int err, bool writing, const std::string& detail);

/// The kit's log line for a run-time error, as written to the log.
std::string RuntimeErrorLogLine(int dos_code);

}  // namespace doorkit
