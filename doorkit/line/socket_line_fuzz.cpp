// Fuzz target: the telnet socket line as the door owns it (a socketpair,
// the client's end written by the target), the client's bytes cut into the
// chunks the input gives: what the line gives as the caller's input, what
// it answers and the window size it reports are those of the telnet codec
// fed the same bytes in one piece, and sending any data gets to the client
// with every 255 doubled.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "doorkit/line/line.h"
#include "doorkit/line/telnet.h"

namespace {

std::string Drain(int fd) {
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
}

bool Readable(int fd) {
  char b;
  return ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte: the chunk length (1-16) and whether the door asks for
  // the window size before the client's bytes come.
  const size_t step = (data[0] & 15) + 1;
  const bool ask = data[0] & 16;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::string received, to_client;
  doorkit::Line::WindowSize window;
  {
    std::unique_ptr<doorkit::Line> line = doorkit::MakeTelnetSocketLine(fds[0]);
    if (!line) std::abort();
    if (ask) line->AskWindowSize();
    for (size_t pos = 0; pos < input.size(); pos += step) {
      const std::string_view chunk = std::string_view(input).substr(pos, step);
      if (::send(fds[1], chunk.data(), chunk.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(chunk.size())) std::abort();
      do {
        if (!line->Receive(received, 0)) std::abort();
      } while (Readable(fds[0]));
      to_client += Drain(fds[1]);
    }
    window = line->ReportedWindowSize();
    if (!line->Send(input)) std::abort();
    to_client += Drain(fds[1]);
    // The client hangs up: the line says so at once.
    ::shutdown(fds[1], SHUT_WR);
    std::string more;
    if (line->Receive(more, 1000) || !more.empty()) std::abort();
  }
  ::close(fds[0]);
  ::close(fds[1]);

  doorkit::telnet::Decoder reference;
  std::string expected_out = reference.StartNegotiation();
  if (ask) expected_out += reference.AskWindowSize();
  std::string data_out, replies;
  reference.Decode(input, data_out, replies);
  expected_out += replies + doorkit::telnet::Encode(input);
  if (received != data_out || to_client != expected_out) std::abort();
  if (window.columns != reference.window_columns() || window.rows != reference.window_rows()) std::abort();
  using State = doorkit::Line::WindowSize::State;
  const State state = reference.window_rows() > 0      ? State::kReported
                      : reference.window_size_refused() ? State::kRefused
                                                        : State::kAsked;
  if (window.state != state) std::abort();
  return 0;
}
