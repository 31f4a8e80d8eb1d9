#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "unit/cluster/WireBytes.h"

namespace vintrel::cluster::testing {

// What the fake node does with a statement: answer it with whole message
// bytes, close the connection without an answer, or stay silent.
struct TReaction {
  enum class EAction { Answer, Close, Silent };
  EAction action = EAction::Answer;
  std::string bytes;

  static TReaction Answer(std::string bytes) { return {EAction::Answer, std::move(bytes)}; }
  static TReaction Close() { return {EAction::Close, {}}; }
  static TReaction Silent() { return {EAction::Silent, {}}; }
};

inline std::string ResultMessage(std::int64_t lastInsertId = 0, std::int64_t rowsAffected = 0) {
  return Message(6, Word(static_cast<std::uint64_t>(lastInsertId)) + Word(static_cast<std::uint64_t>(rowsAffected)));
}

inline std::string FailureMessage(std::uint64_t code, std::string_view text) { return Message(0, Word(code) + Text(text)); }

struct TFakeNodeOptions {
  std::optional<std::string> names;  // the leader it names; itself when unset
  bool mute = false;
};

// A stand-in for a node of the engine on 127.0.0.1, to drive the client
// into what a real node does only by accident: an answer that never comes,
// a connection closed after the request, any failure code. It names itself
// the leader (or `names`, "" for none; a mute one answers nothing at all),
// welcomes, opens any database, and hands every other request to the
// test's `react` (EXEC_SQL and QUERY_SQL with their SQL text).
// Thread safety: `react` runs on the fake's threads, one per connection.
class TFakeNode {
 public:
  using TReact = std::function<TReaction(std::uint8_t type, const std::string& sql)>;
  explicit TFakeNode(TReact react, TFakeNodeOptions options = {}) : react_(std::move(react)), options_(std::move(options)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("fake node: no socket");
    }
    address_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~TFakeNode() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& thread : connections_) thread.join();
    ::close(listener_);
  }

  const std::string& Address() const { return address_; }
  int Connections() const { return accepted_; }
  // Closes every open connection, as a node that went away.
  void DropConnections() {
    std::lock_guard lock(mutex_);
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  void AcceptLoop() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0 || stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      std::lock_guard lock(mutex_);
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { Serve(fd); });
      ++accepted_;  // counted once DropConnections would reach it
    }
  }

  static bool ReadExact(int fd, std::string& out, std::size_t count) {
    out.resize(count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::recv(fd, out.data() + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  static void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void Serve(int fd) {
    std::string word;
    if (!ReadExact(fd, word, 8)) return Close(fd);  // the protocol version
    std::string body;
    while (ReadExact(fd, word, 8)) {
      const std::size_t words = static_cast<unsigned char>(word[0]) | static_cast<unsigned char>(word[1]) << 8;
      auto type = static_cast<std::uint8_t>(word[4]);
      if (!ReadExact(fd, body, words * 8)) break;
      TReaction reaction;
      if (options_.mute) type = 0xFF;
      switch (type) {
        case 0: reaction = TReaction::Answer(Message(1, Word(1) + Text(options_.names.value_or(address_)))); break;
        case 1: reaction = TReaction::Answer(Message(2, Word(0))); break;
        case 3: reaction = TReaction::Answer(Message(4, Word(0))); break;
        case 8:
        case 9: reaction = react_(type, std::string(body.c_str() + 8)); break;
        case 0xFF: reaction = TReaction::Silent(); break;
        default: reaction = react_(type, "");
      }
      if (reaction.action == TReaction::EAction::Close) break;
      if (reaction.action == TReaction::EAction::Silent) {
        // Holds the connection open, answering nothing, until the end.
        pollfd watch{fd, POLLIN, 0};
        while (!stopping_ && ::poll(&watch, 1, 50) >= 0 && !(watch.revents & (POLLHUP | POLLERR))) {
          if (watch.revents & POLLIN) {
            char drop[256];
            if (::recv(fd, drop, sizeof drop, 0) <= 0) break;
          }
        }
        break;
      }
      SendAll(fd, reaction.bytes);
    }
    Close(fd);
  }

  void Close(int fd) {
    std::lock_guard lock(mutex_);
    std::erase(open_, fd);
    ::close(fd);
  }

  TReact react_;
  TFakeNodeOptions options_;
  int listener_ = -1;
  std::string address_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
};

}  // namespace vintrel::cluster::testing
