// The caller's line on a socket.
//
// An inherited socket (-S, or DOOR32.SYS's handle) carries telnet: the door
// speaks it itself. The socket belongs to the host that passed it: it stays
// open when the line goes, and is never shut down.
//
// A connection the door makes to the host's local port (-P) carries the
// caller's bytes as they are: the host keeps telnet to itself. It is the
// door's own and is closed when the line goes; the host closing it is the
// caller hanging up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "doorkit/line/hangup.h"
#include "doorkit/line/line.h"
#include "doorkit/line/receive.h"
#include "doorkit/line/telnet.h"
#include "doorkit/files/wait_signal.h"

namespace doorkit {
namespace {

class SocketLine : public Line {
 public:
  SocketLine(int fd, bool telnet, bool owned, int send_stall_ms)
      : fd_(fd), owned_(owned), send_stall_ms_(send_stall_ms) {
    WatchHangUp();
    if (telnet) {
      telnet_.emplace();
      alive_ = SendRaw(telnet_->StartNegotiation());
    }
  }

  ~SocketLine() override {
    if (owned_) ::close(fd_);
  }

  bool Send(std::string_view bytes) override {
    return Alive() && (alive_ = SendRaw(telnet_ ? telnet::Encode(bytes) : std::string(bytes)));
  }

  void AskWindowSize() override {
    if (telnet_ && Alive()) alive_ = SendRaw(telnet_->AskWindowSize());
  }

  WindowSize ReportedWindowSize() const override {
    WindowSize size;
    if (!telnet_) return size;
    size.columns = telnet_->window_columns();
    size.rows = telnet_->window_rows();
    size.state = size.rows > 0 ? WindowSize::State::kReported
                 : telnet_->window_size_refused() ? WindowSize::State::kRefused
                                                  : WindowSize::State::kAsked;
    return size;
  }

  bool Receive(std::string& out, int timeout_ms) override {
    if (!Alive()) return false;
    if (!telnet_) return alive_ = ReceiveInput(fd_, true, timeout_ms, out);
    // Telnet commands are stripped here and answered at once.
    alive_ = ReceiveInput(fd_, true, timeout_ms, out, [this](std::string_view bytes, std::string& data) {
      std::string replies;
      telnet_->Decode(bytes, data, replies);
      return replies.empty() || SendRaw(replies);
    });
    return alive_;
  }

 private:
  bool Alive() {
    if (HungUp()) alive_ = false;
    return alive_;
  }

  bool SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
      if (HungUp()) return false;
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          // A peer that takes nothing for send_stall_ms is gone.
          pollfd p{fd_, POLLOUT, 0};
          int ready = poll(&p, 1, send_stall_ms_);
          if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
          continue;
        }
        return false;  // EPIPE, ECONNRESET, ...
      }
      wait_signal::CountSent(static_cast<size_t>(n));
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  int fd_;
  bool owned_;
  int send_stall_ms_;
  bool alive_ = true;
  std::optional<telnet::Decoder> telnet_;  // none: the bytes are the caller's as they are
};

}  // namespace

std::unique_ptr<Line> MakeTelnetSocketLine(int fd, int send_stall_ms) {
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return nullptr;
  return std::make_unique<SocketLine>(fd, true, false, send_stall_ms);
}

std::unique_ptr<Line> ConnectToHost(int port, int* err, int send_stall_ms) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (err) *err = errno;
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (err) *err = errno;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SocketLine>(fd, false, true, send_stall_ms);
}

}  // namespace doorkit
