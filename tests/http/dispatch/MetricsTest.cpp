/*
 * Checks the /$/metrics exposition over a real listening socket. Known requests must move named
 * counter series by exact amounts. A client outside the allowed list must get a reply identical to
 * that for an unknown framework address. Allowed clients are matched against the peer address or,
 * when the peer is a trusted proxy, against the X-Forwarded-For value.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/ExpositionSample.h"
#include "http/TestServer.h"

namespace vintrel::testing {
namespace {

using ::testing::HasSubstr;

TEST(Metrics, KnownRequestsMoveTheirCountersByExactlyThatMuch) {
  TTestServerOptions options;
  options.Listen = true;
  TTestServer server(std::move(options));
  THttpTestClient client = server.Client();
  // Each series pairs with the value at the same index in moved.
  const char* series[] = {
      R"(vintrel_http_requests_total{document="ping",status_class="2xx"})",
      R"(vintrel_http_request_duration_seconds_count{document="ping"})",
      R"(vintrel_http_requests_total{document="framework",status_class="4xx"})",
      R"(vintrel_http_requests_total{document="Login.php",status_class="5xx"})",
      R"(vintrel_http_requests_total{document="start",status_class="2xx"})",
      R"(vintrel_sql_errors_total{document="Login.php"})",
      R"(vintrel_database_locked_total{document="Login.php"})",
  };
  const THttpResponse before = client.Get("/$/metrics");
  ASSERT_EQ(before.Status, 200);
  EXPECT_EQ(before.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_TRUE(before.SetCookies().empty());

  for (int i = 0; i < 3; ++i) ASSERT_EQ(client.Get("/$/ping").Status, 200);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(client.Get("/$/no-such").Status, 404);
  client.StartSession();  // GET / (a page), GET /$/StartCheck, POST / (a page)
  // No database here: the sign-in fails, a 5xx of its document.
  ASSERT_EQ(client.Post("/Login.php", "username=nobody&passw=wrong").Status, 500);

  const THttpResponse after = client.Get("/$/metrics");
  ASSERT_EQ(after.Status, 200);
  // Worked numbers: three pings move both ping series by 3, and two unknown framework addresses
  // add 2 to the framework 4xx count. The failed sign-in adds one Login.php 5xx and one SQL error
  // but no database-locked count, and the start document moves by 1.
  const double moved[] = {3, 3, 2, 1, 1, 1, 0};
  for (std::size_t i = 0; i < std::size(series); ++i) {
    SCOPED_TRACE(series[i]);
    // Each series must already be in the first scrape with a value of at least 0, so every
    // difference is taken between two real samples.
    ASSERT_GE(ExpositionSample(before.Body, series[i]), 0) << before.Body;
    EXPECT_EQ(ExpositionSample(after.Body, series[i]) - ExpositionSample(before.Body, series[i]), moved[i]);
  }
  // The scrape before is counted once it has been answered.
  EXPECT_EQ(ExpositionSample(after.Body, R"(vintrel_http_requests_total{document="metrics",status_class="2xx"})"), 1);
  // The session made by StartSession is still established when the second scrape runs.
  EXPECT_GE(ExpositionSample(after.Body, R"(vintrel_sessions{state="established"})"), 1);
  EXPECT_GT(ExpositionSample(after.Body, "vintrel_http_sent_bytes_total"),
            ExpositionSample(before.Body, "vintrel_http_sent_bytes_total"));
  EXPECT_THAT(after.Body, HasSubstr("\nprocess_resident_memory_bytes "));
}

TEST(Metrics, AClientOutsideTheListGetsTheUnknownAddressReply) {
  struct TCase {
    const char* clients;
    const char* trustedProxies;
    const char* forwardedFor;  // sent by the loopback peer, or nullptr
    bool allowed;
  };
  const TCase cases[] = {
      {"127.0.0.0/8,::1", "127.0.0.0/8,::1", nullptr, true},
      // Behind a trusted proxy the client it names decides, both ways.
      {"127.0.0.0/8,::1", "127.0.0.0/8,::1", "203.0.113.7", false},
      {"10.0.0.0/8", "127.0.0.0/8,::1", "10.1.2.3", true},
      {"10.0.0.0/8", "127.0.0.0/8,::1", nullptr, false},
      // From a peer that is no trusted proxy the header is only a claim.
      {"10.0.0.0/8", "", "10.1.2.3", false},
      {"", "127.0.0.0/8,::1", nullptr, false},
  };
  // Each row makes a fresh server, because both address lists are settings given when the server
  // is built.
  for (const TCase& row : cases) {
    SCOPED_TRACE(std::string(row.clients) + " / " + row.trustedProxies + " / " +
                 (row.forwardedFor ? row.forwardedFor : "-"));
    TTestServerOptions options;
    options.Listen = true;
    options.AdjustSettings = [&row](dispatch::TServerSettings& settings) {
      settings.MetricsClients = dispatch::ParseTrustedProxies(row.clients);
      settings.TrustedProxies = dispatch::ParseTrustedProxies(row.trustedProxies);
    };
    TTestServer server(std::move(options));
    std::vector<std::pair<std::string, std::string>> headers;
    if (row.forwardedFor) headers.emplace_back("X-Forwarded-For", row.forwardedFor);
    const THttpResponse reply = server.Client().Get("/$/metrics", headers);
    if (row.allowed) {
      EXPECT_EQ(reply.Status, 200);
      EXPECT_THAT(reply.Body, HasSubstr("vintrel_build_info{"));
      continue;
    }
    // A refused scrape must not show that the address exists: its status line, headers and body
    // must equal those for /$/no-such sent with the same headers.
    const THttpResponse unknown = server.Client().Get("/$/no-such", headers);
    EXPECT_EQ(reply.StatusLine, unknown.StatusLine);
    EXPECT_EQ(reply.Headers, unknown.Headers);
    EXPECT_EQ(reply.Body, unknown.Body);
  }
}

}  // namespace
}  // namespace vintrel::testing
