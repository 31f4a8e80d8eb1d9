#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "http/LoginHttpFixture.h"
#include "web/Limits.h"

namespace vintrel::testing {
namespace {

class SessionFloodHttpTest : public THandlerHttpTest {};

// One client sends twice as many cookieless first visits as the session cap:
// each takes the room of the oldest session that never came back, so the
// cap holds, every visit gets its start page, a new browser still gets in,
// and the browsers that signed in before keep their sessions.
TEST_F(SessionFloodHttpTest, CookielessFloodNeitherLocksOutNewVisitorsNorEndsSignedInSessions) {
  constexpr std::size_t kSignedIn = 300;
  constexpr std::size_t kFlood = 2 * web::kMaxLiveSessions;
  ASSERT_EQ(Server().Server().Settings().MaxLiveSessions, web::kMaxLiveSessions);
  std::vector<THttpTestClient> signedIn;
  for (std::size_t i = 0; i < kSignedIn; ++i) signedIn.push_back(Browser());

  const THttpTestClient flood = Server().Client();
  std::map<std::string, int> statusLines;
  for (std::size_t i = 0; i < kFlood; ++i) {
    const std::string reply = flood.SendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ++statusLines[reply.substr(0, reply.find("\r\n"))];
  }
  EXPECT_EQ(statusLines, (std::map<std::string, int>{{"HTTP/1.1 200 OK", static_cast<int>(kFlood)}}));
  EXPECT_EQ(Server().Server().ActiveSessions(), web::kMaxLiveSessions);

  THttpTestClient newcomer = Server().Client();
  const THttpResponse index = newcomer.StartSession();
  EXPECT_EQ(index.Status, 200) << index.Body;
  EXPECT_EQ(newcomer.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");

  std::size_t stillSignedIn = 0;
  for (auto& browser : signedIn) stillSignedIn += browser.Get("/Login.php?iflogin=1").Body == "10";
  EXPECT_EQ(stillSignedIn, kSignedIn);
  EXPECT_EQ(Server().Server().ActiveSessions(), web::kMaxLiveSessions);
}

}  // namespace
}  // namespace vintrel::testing
