/*
 * Drives the sign-in document /Login.php through the fixture's in-process server and browsers,
 * each holding its own session cookie. The tests cover sign-in by form post or query, the iflogin
 * status replies, an error page when the Manage table is gone, concurrent sign-ins against a
 * hashed password, a password set by the account tool, and the failure brake with its Retry-After
 * wait and its keying on the forwarded client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/handlers/LoginHttpFixture.h"
#include "password/PasswordHash.h"
#include "support/ToolProcess.h"

namespace vintrel::testing {
namespace {

class LoginHttpTest : public THandlerHttpTest {};

// The status check answers "0" outside a signed-in session and "10" inside one; with the right
// credentials added to the query it answers "11".
TEST_F(LoginHttpTest, LoginAndStatusThroughTheSessionCookie) {
  THttpTestClient browser = Browser(false);
  THttpTestClient other = Browser(false);
  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "0");
  // The password here carries a trailing "x", so this query sign-in fails and leaves the session
  // signed out.
  EXPECT_EQ(browser.Get("/Login.php?username=admin&passw=pa%20ss%26w%C3%B6rdx").Body, "0");

  // The form body is the fixture password URL-encoded: '+' is the space, %26 the '&' and %C3%B6
  // the UTF-8 'ö'.
  const THttpResponse login = browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd");
  EXPECT_EQ(login.Status, 200);
  EXPECT_EQ(login.Body, "1");
  EXPECT_EQ(login.Header("Content-Type"), "text/html; charset=UTF-8");

  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "10");
  // The document is still reached under a subfolder and with its name in upper case.
  EXPECT_EQ(browser.Get("/sub/LOGIN.PHP?iflogin=1&username=admin&passw=pa%20ss%26w%C3%B6rd").Body, "11");
  // Signing in binds only the session of the browser that did it, so the second browser still
  // reads "0".
  EXPECT_EQ(other.Get("/Login.php?iflogin=1").Body, "0");
}

TEST_F(LoginHttpTest, MissingManageTableIsAnErrorReplyAndTheSessionSurvives) {
  THttpTestClient browser = Browser();
  Exec("alter table Manage rename to Accounts");
  const THttpResponse failed = browser.Get("/Login.php?iflogin=1");
  EXPECT_EQ(failed.Status, 500);
  // The page escapes its text, so the message is looked up through the fixture's escaping helper.
  EXPECT_TRUE(ShowsMessage(failed, "no such table: Manage")) << failed.Body;
  Exec("alter table Accounts rename to Manage");
  // Once the table is back, the same cookie is still signed in: the failed request did not end the
  // session.
  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "10");
}

TEST_F(LoginHttpTest, HashedPasswordWithMoreSignInsAtOnceThanCheckThreads) {
  Exec("update Manage set password='" + password::HashPassword("pa ss&wörd", {1, 8192}) + "'");
  std::vector<THttpTestClient> browsers;
  // Every browser has its own session, so all eight sign-ins run against the hash at the same
  // time.
  for (int i = 0; i < 8; ++i) browsers.push_back(Browser(false));
  std::vector<std::string> answers(browsers.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < browsers.size(); ++i) {
    threads.emplace_back([&, i] {
      answers[i] = browsers[i].Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body;
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < browsers.size(); ++i) {
    EXPECT_EQ(answers[i], "1") << i;
    EXPECT_EQ(browsers[i].Get("/Login.php?iflogin=1").Body, "10") << i;
  }
  // A query sign-in with a wrong password answers "0".
  EXPECT_EQ(browsers[0].Get("/Login.php?username=admin&passw=pa+ss").Body, "0");
}

TEST_F(LoginHttpTest, ThePasswordSetByTheAccountToolSignsIn) {
  Exec("insert into Manage values('guest','guest')");
  TTempFolder scratch;
  // The tool reads the new password from its standard input, newline-terminated.
  const TRunResult set = RunTool(scratch, VINTREL_ACCOUNT_TOOL, {"set-password", DatabaseFile().string()}, "n3w pw\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  THttpTestClient browser = Browser(false);
  EXPECT_EQ(browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "0");
  EXPECT_EQ(browser.Post("/Login.php", "username=admin&passw=n3w+pw").Body, "1");
  // Only admin's password changed; the guest row is byte for byte as inserted.
  EXPECT_EQ(Query("select * from Manage where username='guest'"), (THttpRows{{"guest", "guest"}}));
}

TEST_F(LoginHttpTest, RepeatedFailuresGetTooManyRequestsUntilTheWaitIsOver) {
  THttpTestClient browser = Browser(false);
  // Ten wrong passwords still answer "0"; the eleventh attempt is braked even with the right
  // password.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(browser.Post("/Login.php", "username=admin&passw=guess").Body, "0");

  const THttpResponse braked = browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd");
  EXPECT_EQ(braked.Status, 429);
  EXPECT_EQ(braked.Header("Retry-After"), "60");
  EXPECT_EQ(braked.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_TRUE(ShowsMessage(braked, "Too many failed sign-ins for this user; try again in 1 minute.")) << braked.Body;
  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "0") << "the session survives";

  // The server's own clock is moved on, so the test does not sleep through the wait.
  Server().Clock().Advance(std::chrono::seconds(60));
  EXPECT_EQ(browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");
}

// The in-process exchange's peer is 127.0.0.1, a trusted proxy by default:
// the brake keys on the client each request is forwarded for.
TEST_F(LoginHttpTest, BehindALoopbackProxyTheBrakeKeysOnTheForwardedClient) {
  THttpTestClient guesser = Browser(false);
  THttpTestClient user = Browser(false);
  const std::vector<std::pair<std::string, std::string>> fromGuesser = {{"X-Forwarded-For", "198.51.100.1"}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(guesser.Post("/Login.php", "username=admin&passw=guess", fromGuesser).Body, "0");
  EXPECT_EQ(guesser.Post("/Login.php", "username=admin&passw=guess", fromGuesser).Status, 429);
  // What the guesser claims in front of the proxy's own entry changes nothing.
  EXPECT_EQ(guesser.Post("/Login.php", "username=admin&passw=guess", {{"X-Forwarded-For", "198.51.100.2"},
                                                                       {"X-Forwarded-For", "198.51.100.1"}})
                .Status,
            429);

  // The same username from another forwarded address is not braked and signs in.
  EXPECT_EQ(user.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd", {{"X-Forwarded-For", "198.51.100.2"}})
                .Body,
            "1");
}

}  // namespace
}  // namespace vintrel::testing
