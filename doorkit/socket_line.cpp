// The caller's line on an inherited socket: the door speaks telnet itself.
// The socket belongs to the host that passed it: it stays open when the
// line goes, and is never shut down.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

#include "doorkit/hangup.h"
#include "doorkit/line.h"
#include "doorkit/receive.h"
#include "doorkit/telnet.h"

namespace doorkit {
namespace {

class TelnetSocketLine : public Line {
 public:
  TelnetSocketLine(int fd, int send_stall_ms) : fd_(fd), send_stall_ms_(send_stall_ms) {
    WatchHangUp();
    alive_ = SendRaw(decoder_.StartNegotiation());
  }

  bool Send(std::string_view bytes) override {
    return Alive() && (alive_ = SendRaw(telnet::Encode(bytes)));
  }

  bool Receive(std::string& out, int timeout_ms) override {
    if (!Alive()) return false;
    // Telnet commands are stripped here and answered at once.
    alive_ = ReceiveInput(fd_, true, timeout_ms, out, [this](std::string_view bytes, std::string& data) {
      std::string replies;
      decoder_.Decode(bytes, data, replies);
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
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  int fd_;
  int send_stall_ms_;
  bool alive_ = true;
  telnet::Decoder decoder_;
};

}  // namespace

std::unique_ptr<Line> MakeTelnetSocketLine(int fd, int send_stall_ms) {
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return nullptr;
  return std::make_unique<TelnetSocketLine>(fd, send_stall_ms);
}

}  // namespace doorkit
