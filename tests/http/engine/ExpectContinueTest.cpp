#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/EngineServer.h"
#include "http/RawConnection.h"
#include "web/Limits.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

TTestServerOptions Listening() {
  TTestServerOptions options;
  options.Listen = true;
  return options;
}

// A client that waits for "100 Continue" gets it as soon as its head is
// read, before any byte of its body has been sent.
TEST(ExpectContinue, TheBodyIsAskedForOnceTheHeadIsAccepted) {
  TEngineServer engine(Listening());
  TRawConnection client(engine.server.Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Send("POST /$/ping HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));

  std::string interim;
  ASSERT_TRUE(client.ReadUntil("\r\n\r\n", 10s, interim)) << interim;
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");

  ASSERT_TRUE(client.Send("abcde"));
  std::string received;
  ASSERT_TRUE(client.ReadUntilClosed(10s, received));
  const THttpResponse reply = THttpTestClient::Parse(received);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "Pong");
}

// A head that is refused, or that declares no body, is answered at once,
// without "100 Continue" and without waiting for a body.
TEST(ExpectContinue, ARefusedOrBodylessRequestIsAnsweredWithoutIt) {
  TEngineServer engine(Listening());
  const struct {
    const char* Label;
    std::string Head;
    int Status;
  } cases[] = {
      {"unknown expectation", "POST /$/ping HTTP/1.1\r\nHost: x\r\nExpect: 200-ok\r\nContent-Length: 5\r\n\r\n", 417},
      {"declared body over the limit",
       "POST /$/ping HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
           std::to_string(web::kMaxRequestBodyBytes + 1) + "\r\n\r\n",
       413},
      {"no body", "POST /$/ping HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TRawConnection client(engine.server.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(c.Head));
    std::string received;
    ASSERT_TRUE(client.ReadUntilClosed(10s, received)) << received;
    EXPECT_TRUE(received.starts_with("HTTP/1.1 " + std::to_string(c.Status) + " ")) << received;
  }
}

}  // namespace
}  // namespace vintrel::testing
