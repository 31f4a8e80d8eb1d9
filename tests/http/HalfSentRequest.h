#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

namespace vintrel::testing {

// A client that connects and sends only the start of a request head, then
// waits: the connection the server holds mid-read when it is told to stop.
// Thread safety: one thread.
class THalfSentRequest {
 public:
  explicit THalfSentRequest(unsigned short port,
                            std::string_view partialHead = "GET /Login.php?iflogin=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCoo")
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::send(fd_, partialHead.data(), partialHead.size(), MSG_NOSIGNAL) ==
                     static_cast<ssize_t>(partialHead.size());
  }
  ~THalfSentRequest() {
    if (fd_ >= 0) ::close(fd_);
  }
  THalfSentRequest(const THalfSentRequest&) = delete;
  THalfSentRequest& operator=(const THalfSentRequest&) = delete;

  bool Connected() const { return connected_; }

  // True when the server closes (or resets) the connection within the time
  // without sending any reply byte.
  bool ClosedWithoutReplyWithin(std::chrono::milliseconds timeout) const {
    pollfd waitFor{fd_, POLLIN, 0};
    if (::poll(&waitFor, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte = 0;
    return ::recv(fd_, &byte, 1, 0) <= 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace vintrel::testing
