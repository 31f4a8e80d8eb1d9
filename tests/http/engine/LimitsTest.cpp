/*
 * Checks the server's request limits. Oversized heads and bodies, chunked bodies, and non-HTTP
 * lines each get their own status with Connection: close and no cookie, both in process and over a
 * socket. A live-session cap turns new sessions away with 503. A client stalled mid-head is closed
 * after the read timeout while other clients are still served. TOpenConnection is a raw loopback
 * socket that stays open for as long as the test holds it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "http/EngineServer.h"
#include "web/Limits.h"

namespace vintrel::testing {
namespace {

using std::chrono::milliseconds;

// A raw connection that a test keeps open (a slow or stalled client).
class TOpenConnection {
 public:
  // If socket() fails, fd_ is -1, so connect fails and connected_ stays false.
  explicit TOpenConnection(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TOpenConnection() { ::close(fd_); }
  bool Connected() const { return connected_; }
  // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE in the
  // test process; the result is ignored.
  void Send(const std::string& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // True when the server closed the connection (end of stream) within the wait.
  bool ClosedByServerWithin(std::chrono::seconds wait) const {
    // SO_RCVTIMEO bounds the recv. A received byte returns 1 and a timeout returns -1, so only an
    // orderly close (0) counts as true.
    timeval timeout{static_cast<time_t>(wait.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// In-process, and through a socket, where the refused body is drained so
// that the client reads the reply instead of a reset.
class LimitsOverTransport : public ::testing::TestWithParam<bool> {};

TEST_P(LimitsOverTransport, OversizedOrUnsupportedRequestsGetAClearReply) {
  TTestServerOptions options;
  options.Listen = GetParam();
  TTestServer server(std::move(options));
  THttpTestClient client = server.Client();
  // Each is one byte over its limit.
  const std::string bigHeader(web::kMaxRequestHeadBytes + 1, 'a');
  const std::string bigBody(web::kMaxRequestBodyBytes + 1, 'b');
  struct TCase {
    const char* name;
    std::string request;
    int status;
  };
  const TCase cases[] = {
      {"head too large", "GET /$/ping HTTP/1.1\r\nHost: x\r\nX-Big: " + bigHeader + "\r\n\r\n", 431},
      {"body too large", "POST /$/ping HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(bigBody.size()) +
                             "\r\n\r\n" + bigBody,
       413},
      {"chunked body", "POST /$/ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       501},
      {"not HTTP", "HELLO\r\n\r\n", 400},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    // The bytes are sent exactly as written, without the client adding headers.
    const THttpResponse reply = THttpTestClient::Parse(client.SendRaw(row.request));
    EXPECT_EQ(reply.Status, row.status);
    EXPECT_EQ(reply.Header("Connection"), "close");
    EXPECT_TRUE(reply.SetCookies().empty());
  }
  // After every refusal the server still answers, and none of the refused requests created a
  // session.
  EXPECT_EQ(client.Get("/$/ping").Body, "Pong");
  EXPECT_EQ(server.Server().ActiveSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitsOverTransport, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Socket" : "InProcess";
                         });

TEST(Limits, NoNewSessionBeyondTheCap) {
  TTestServerOptions options;
  // A cap of one means the first session alone fills it.
  options.AdjustSettings = [](dispatch::TServerSettings& settings) { settings.MaxLiveSessions = 1; };
  TTestServer server(std::move(options));
  THttpTestClient first = server.Client();
  first.StartSession();
  THttpTestClient second = server.Client();

  const THttpResponse refused = second.Get("/");
  EXPECT_EQ(refused.Status, 503);
  EXPECT_TRUE(refused.SetCookies().empty());
  EXPECT_EQ(server.Server().ActiveSessions(), 1u);
  // Refusing the second browser leaves the first session working.
  EXPECT_EQ(first.Get("/$/StartCheck").Status, 200);  // the live session is not harmed
}

TEST(Limits, SlowClientIsDisconnectedWithoutStallingOthers) {
  TTestServerOptions options;
  options.AdjustSettings = [](dispatch::TServerSettings& settings) { settings.RequestReadTimeout = milliseconds(500); };
  options.Listen = true;
  TTestServer server(std::move(options));

  TOpenConnection slow(server.Port());
  ASSERT_TRUE(slow.Connected());
  // The head never reaches its closing blank line, so the server stays in its read until the 500
  // ms timeout.
  slow.Send("GET /$/ping HTTP/1.1\r\nHost: x\r\n");  // never finishes its head

  THttpTestClient client = server.Client();
  // The ping is answered while the stalled connection is still open.
  EXPECT_EQ(client.Get("/$/ping").Body, "Pong");
  EXPECT_TRUE(slow.ClosedByServerWithin(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vintrel::testing
