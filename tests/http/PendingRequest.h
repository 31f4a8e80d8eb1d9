#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace vintrel::testing {

// A whole request sent on its own connection at once; its reply is read
// later, so that many requests can be in the server at the same moment.
// Thread safety: one thread.
class TPendingRequest {
 public:
  // receiveBuffer: when not 0, the socket's receive buffer, fixed before
  // connecting (so the kernel does not grow it).
  TPendingRequest(unsigned short port, std::string_view request, int receiveBuffer = 0)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ >= 0 && receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    sent_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  ~TPendingRequest() {
    if (fd_ >= 0) ::close(fd_);
  }
  TPendingRequest(const TPendingRequest&) = delete;
  TPendingRequest& operator=(const TPendingRequest&) = delete;

  bool Sent() const { return sent_; }
  bool SendMore(std::string_view bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Everything the server sends until it closes the connection, or what
  // came before the time ran out.
  std::string Reply(std::chrono::seconds timeout) const {
    timeval limit{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return reply;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  bool sent_ = false;
};

}  // namespace vintrel::testing
