#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

namespace vintrel::testing {

// A raw client connection, for tests of the bytes on the wire.
// Thread safety: one thread.
class TRawConnection {
 public:
  // A `receiveBufferBytes` above 0 shrinks the socket's receive buffer
  // before it connects: a client that does not read then holds the server's
  // reply back after a few kilobytes.
  explicit TRawConnection(unsigned short port, int receiveBufferBytes = 0)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (receiveBufferBytes > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TRawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  bool Connected() const { return connected_; }

  bool Send(std::string_view bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Sends `bytes` and the end of input in one segment: held back with
  // MSG_MORE, they leave together when the sending side is shut down.
  bool SendWithEndOfInput(std::string_view bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_MORE | MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()) &&
           ::shutdown(fd_, SHUT_WR) == 0;
  }

  // Closes the connection without reading what the server sent.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Everything the server sends until it closes the connection; false when
  // it has not closed within `bound`.
  bool ReadUntilClosed(std::chrono::milliseconds bound, std::string& received) const {
    return ReadUntil({}, bound, received);
  }

  // Reads until what was received ends with `end` (or, for an empty `end`,
  // until the server closes); false when that has not happened within
  // `bound`, or the server closed first.
  bool ReadUntil(std::string_view end, std::chrono::milliseconds bound, std::string& received) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (end.empty() || !received.ends_with(end)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd waitFor{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return end.empty();  // closed or reset
      received.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace vintrel::testing
