#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "http/EngineServer.h"
#include "http/RawConnection.h"
#include "dispatch/reply/ErrorPages.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// Larger than every socket buffer between a client and the server, so that
// a client that does not read leaves most of it held by the server.
const std::string kLargeFile(16 * 1024 * 1024, 'x');
constexpr std::string_view kLargeRequest = "GET /large.txt HTTP/1.1\r\nHost: x\r\n\r\n";

TTestServerOptions WithBudget(std::chrono::milliseconds writeTimeout) {
  TTestServerOptions options;
  options.Listen = true;
  options.AdjustSettings = [writeTimeout](dispatch::TServerSettings& settings) {
    // Spent by any reply held at all.
    settings.HeldReplyBudgetBytes = 1;
    settings.ReplyWriteTimeout = writeTimeout;
  };
  return options;
}

// Waits (up to a generous bound) until the server holds `bytes` or, with
// `atLeast`, at least that many.
bool HeldReplyBytesReach(TTestServer& server, std::size_t bytes, bool atLeast = false) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const std::size_t held = server.Server().HeldReplyBytes();
    if (atLeast ? held >= bytes : held == bytes) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

TEST(ReplyBudget, ALargeReplyPastTheBudgetGets503UntilTheHeldOneIsGivenBack) {
  TEngineServer engine(WithBudget(1h));
  TTestServer& server = engine.server;
  server.WriteWebFile("large.txt", kLargeFile);
  THttpTestClient client = server.Client();

  TRawConnection unread(server.Port(), 4096);
  ASSERT_TRUE(unread.Connected());
  ASSERT_TRUE(unread.Send(kLargeRequest));
  ASSERT_TRUE(HeldReplyBytesReach(server, kLargeFile.size(), true));

  const THttpResponse refused = client.Get("/large.txt");
  EXPECT_EQ(refused.Status, 503);
  EXPECT_NE(refused.Body.find(dispatch::EscapeErrorText("The server is busy sending other large replies; try again.")),
            std::string::npos)
      << refused.Body;
  EXPECT_EQ(client.Get("/$/ping").Body, "Pong") << "small replies are always sent";

  unread.Close();
  ASSERT_TRUE(HeldReplyBytesReach(server, 0));
  const THttpResponse sent = client.Get("/large.txt");
  EXPECT_EQ(sent.Status, 200);
  EXPECT_EQ(sent.Body.size(), kLargeFile.size());
  EXPECT_TRUE(HeldReplyBytesReach(server, 0)) << "every reply sent gives its share back";
}

TEST(ReplyBudget, AClientThatNeverReadsIsDroppedAtTheWriteDeadlineAndGivesItsShareBack) {
  TEngineServer engine(WithBudget(200ms));
  TTestServer& server = engine.server;
  server.WriteWebFile("large.txt", kLargeFile);

  TRawConnection unread(server.Port(), 4096);
  ASSERT_TRUE(unread.Connected());
  ASSERT_TRUE(unread.Send(kLargeRequest));
  // Its reply has been counted once the server has sent any of it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.Server().BytesSent() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GT(server.Server().BytesSent(), 0u);

  // The client, still connected, has read nothing.
  EXPECT_TRUE(HeldReplyBytesReach(server, 0));
  EXPECT_EQ(server.Client().Get("/large.txt").Status, 200);
}

}  // namespace
}  // namespace vintrel::testing
