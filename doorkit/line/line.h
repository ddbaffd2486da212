// The caller's line: bytes in, bytes out, carrier.
//
// A Line carries terminal bytes exactly as the caller's terminal gets them
// (CP437 text with ANSI or AVATAR codes). Telnet, where the door owns the
// socket, is handled inside the Line: Send doubles byte 255, Receive strips
// commands and answers negotiations.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace doorkit {

class Line {
 public:
  virtual ~Line() = default;
  /// Sends bytes to the caller. Returns false when the carrier is gone.
  virtual bool Send(std::string_view bytes) = 0;
  /// Waits at most `timeout_ms` (negative: no limit) for input and appends
  /// what arrived to `out`. Returns false when the carrier is gone (EOF,
  /// hang-up, reset); true otherwise, also when nothing arrived in time.
  virtual bool Receive(std::string& out, int timeout_ms) = 0;
  /// True for the local console (output is rendered from the local screen).
  virtual bool IsLocal() const { return false; }
  /// True while the line holds back bytes it has read that may still be
  /// part of something longer (the door is then not waiting for a key).
  virtual bool HoldsInput() const { return false; }

  /// The caller's window size as his telnet client reports it (NAWS), on
  /// a line that speaks telnet itself.
  struct WindowSize {
    enum class State { kNoTelnet, kAsked, kReported, kRefused } state = State::kNoTelnet;
    int columns = 0;
    int rows = 0;
  };
  /// Asks the client for its window size (a line without telnet does nothing).
  virtual void AskWindowSize() {}
  virtual WindowSize ReportedWindowSize() const { return {}; }
};

/// How long a send may find the caller's side taking no bytes at all before
/// the line counts as lost (a host that stopped reading, a dead peer).
inline constexpr int kSendStallMs = 120 * 1000;

/// stdin/stdout, put into raw mode when it is a terminal (restored on
/// destruction). `local` marks the sysop's own console.
std::unique_ptr<Line> MakeStdioLine(bool local, int send_stall_ms = kSendStallMs);

/// An inherited socket handle that the door owns: telnet is spoken on it.
/// Returns nullptr when `fd` is not a socket.
std::unique_ptr<Line> MakeTelnetSocketLine(int fd, int send_stall_ms = kSendStallMs);

/// Connects to the host's port on this machine (127.0.0.1) and takes the
/// connection as the caller's line, with his bytes as they are (the host
/// speaks telnet). Returns nullptr (errno in `*err`) when it cannot connect.
std::unique_ptr<Line> ConnectToHost(int port, int* err = nullptr, int send_stall_ms = kSendStallMs);

}  // namespace doorkit
