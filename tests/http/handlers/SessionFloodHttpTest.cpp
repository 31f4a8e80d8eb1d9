#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "http/handlers/LoginHttpFixture.h"
#include "web/Limits.h"

namespace vintrel::testing {
namespace {

struct TFloodShape {
  const char* name;
  std::size_t maxLiveSessions;
  std::size_t signedIn;
};

void PrintTo(const TFloodShape& shape, std::ostream* out) { *out << shape.name; }

class SessionFloodHttpTest : public THandlerHttpTest, public ::testing::WithParamInterface<TFloodShape> {};

// Twice as many cookieless first visits as the session cap:
// each takes the room of the oldest session that never came back, so the
// cap holds, every visit gets its start page, a new browser still gets in,
// and the browsers that signed in before keep their sessions.
TEST_P(SessionFloodHttpTest, CookielessFloodNeitherLocksOutNewVisitorsNorEndsSignedInSessions) {
  const TFloodShape shape = GetParam();
#ifdef __SANITIZE_THREAD__
  // The small shape runs the same code paths; the full one takes minutes here.
  if (shape.maxLiveSessions == web::kMaxLiveSessions) GTEST_SKIP() << "too slow under the thread checker";
#endif
  MakeServer([&shape](dispatch::TServerSettings& settings) { settings.MaxLiveSessions = shape.maxLiveSessions; });
  const std::size_t flood = 2 * shape.maxLiveSessions;
  std::vector<THttpTestClient> signedIn;
  for (std::size_t i = 0; i < shape.signedIn; ++i) signedIn.push_back(Browser());

  // From a few threads at once, so that sessions whose first request still
  // runs meet the ones that make room.
  constexpr std::size_t kFloodThreads = 4;
  std::vector<std::map<std::string, std::size_t>> statusLinesOf(kFloodThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kFloodThreads; ++t) {
    threads.emplace_back([&, t] {
      const THttpTestClient flooder = Server().Client();
      for (std::size_t i = t; i < flood; i += kFloodThreads) {
        const std::string reply = flooder.SendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ++statusLinesOf[t][reply.substr(0, reply.find("\r\n"))];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::map<std::string, std::size_t> statusLines;
  for (const auto& counts : statusLinesOf) {
    for (const auto& [line, count] : counts) statusLines[line] += count;
  }
  EXPECT_EQ(statusLines, (std::map<std::string, std::size_t>{{"HTTP/1.1 200 OK", flood}}));
  EXPECT_EQ(Server().Server().ActiveSessions(), shape.maxLiveSessions);

  THttpTestClient newcomer = Server().Client();
  const THttpResponse index = newcomer.StartSession();
  EXPECT_EQ(index.Status, 200) << index.Body;
  EXPECT_EQ(newcomer.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");

  std::size_t stillSignedIn = 0;
  for (auto& browser : signedIn) stillSignedIn += browser.Get("/Login.php?iflogin=1").Body == "10";
  EXPECT_EQ(stillSignedIn, shape.signedIn);
  EXPECT_EQ(Server().Server().ActiveSessions(), shape.maxLiveSessions);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SessionFloodHttpTest,
                         ::testing::Values(TFloodShape{"Small", 200, 30},
                                           TFloodShape{"TheProgramsCap", web::kMaxLiveSessions, 300}),
                         [](const ::testing::TestParamInfo<TFloodShape>& info) { return info.param.name; });

}  // namespace
}  // namespace vintrel::testing
