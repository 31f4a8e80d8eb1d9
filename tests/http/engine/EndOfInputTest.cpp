#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "http/EngineServer.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// A raw client connection.
class TRawConnection {
 public:
  explicit TRawConnection(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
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

  // Everything the server sends until it closes the connection; false when
  // it has not closed within `bound`.
  bool ReadUntilClosed(std::chrono::milliseconds bound, std::string& received) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd waitFor{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return true;  // closed or reset
      received.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

// A client that sends the last bytes it has together with the end of its
// input, after the server has accepted its connection and found it empty.
// The server's read deadline is an hour: only seeing the end of input closes
// the connection within the test's bound, however often the pattern runs.
TEST(EndOfInput, IsSeenWhenItArrivesWithTheLastBytes) {
  TTestServerOptions options;
  options.Listen = true;
  options.AdjustSettings = [](dispatch::TServerSettings& settings) {
    settings.RequestReadTimeout = std::chrono::hours(1);
    // One thread takes connections in the order they come: once a later
    // connection has its reply, the earlier one has been accepted and read.
    settings.IoThreads = 1;
  };
  TEngineServer engine(std::move(options));
  THttpTestClient pinger = engine.server.Client();

  struct TCase {
    const char* name;
    std::string_view bytes;
    std::string_view replyStart;  // "": the server closes without a reply
  };
  const TCase cases[] = {
      {"half a head", "GET /$/ping HTTP/1.1\r\nHost: x\r\nAcc", ""},
      {"a head without its body", "POST /Echo.php HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", ""},
      {"the end of a whole request", "\r\n", "HTTP/1.1 200 OK"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    for (int i = 0; i < 100; ++i) {
      TRawConnection client(engine.server.Port());
      ASSERT_TRUE(client.Connected());
      if (!row.replyStart.empty()) {
        // All but the last bytes first, in a segment of their own.
        ASSERT_TRUE(client.Send("GET /$/ping HTTP/1.1\r\nHost: x\r\n"));
      }
      ASSERT_EQ(pinger.Get("/$/ping").Body, "Pong");
      ASSERT_TRUE(client.SendWithEndOfInput(row.bytes));
      std::string received;
      ASSERT_TRUE(client.ReadUntilClosed(10s, received)) << "connection " << i << " was held open";
      if (row.replyStart.empty()) {
        EXPECT_EQ(received, "");
      } else {
        EXPECT_TRUE(received.starts_with(row.replyStart)) << received;
      }
    }
  }
}

}  // namespace
}  // namespace vintrel::testing
