#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "http/EngineServer.h"
#include "http/RawConnection.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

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
