/*
 * Tests the session step of the HTTP server. A request without a cookie gets a start page pointing
 * at /$/StartCheck plus a new session cookie, the check records the window size, and later
 * requests run handlers or serve web files inside that session. Each test drives a TTestServer or
 * TEngineServer through a cookie-keeping THttpTestClient and reads server state through
 * Sessions().Find and ActiveSessions(). Timeouts are reached by advancing the server's clock
 * rather than by waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/EngineServer.h"
#include "dispatch/reply/ErrorPages.h"

namespace vintrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using std::chrono::minutes;
using std::chrono::seconds;

// True when any Set-Cookie header of the reply both empties IW_Vintrel and sets its expiry to the
// Unix epoch; a reply with no Set-Cookie headers gives false.
bool RemovesSessionCookie(const THttpResponse& response) {
  for (const std::string& cookie : response.SetCookies()) {
    // An empty value alone would leave the cookie in the browser; the past expiry is what makes it
    // drop the cookie.
    if (cookie.starts_with("IW_Vintrel=;") && cookie.find("Expires=Thu, 01 Jan 1970") != std::string::npos) {
      return true;
    }
  }
  return false;
}


TEST(SessionStep, StartExchangeEndsWithIndexInsideTheSession) {
  TTestServer server;
  server.WriteWebFile("index.html", "<html>front end</html>");
  THttpTestClient browser = server.Client();

  const THttpResponse first = browser.Get("/");
  EXPECT_EQ(first.Status, 200);
  EXPECT_EQ(first.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_THAT(first.Body, HasSubstr("/$/StartCheck"));
  const std::string id = browser.SessionId();
  // 22 characters from the 64-letter alphabet below (26 + 26 + 10 + 2) carry 22 × 6 = 132 bits.
  ASSERT_EQ(id.size(), 22u);
  EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789~-"),
            std::string::npos);
  // The cookie value is the session id followed by "_1", while browser.SessionId() gives the id
  // alone.
  EXPECT_EQ(first.Header("Set-Cookie"), "IW_Vintrel=" + id + "_1; Path=/; HttpOnly; SameSite=Lax");

  const THttpResponse check = browser.Get("/$/StartCheck?IW_AjaxID=1&IW_width=800&IW_height=600");
  EXPECT_EQ(check.Status, 200);
  EXPECT_THAT(check.Body, HasSubstr("<form"));
  const auto session = server.Server().Sessions().Find(id);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WindowWidth, 800);
  EXPECT_EQ(session->WindowHeight, 600);
  // Once the check has run, the timeout is 10 minutes; a session that never reaches the check ends
  // after one minute, as TimeoutPassEndsIdleSessionsOnly shows.
  EXPECT_EQ(session->TimeoutMinutes, 10);

  // Posting to the root inside the session returns the web root's index.html unchanged, keeps the
  // same id, and marks the reply not to be cached.
  const THttpResponse index = browser.Post("/", "IW_width=800&IW_height=600");
  EXPECT_EQ(index.Status, 200);
  EXPECT_EQ(index.Body, "<html>front end</html>");
  EXPECT_EQ(browser.SessionId(), id);
  EXPECT_EQ(index.Header("Connection"), "close");
  EXPECT_EQ(index.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(index.Header("Pragma"), "no-cache");
  EXPECT_EQ(server.Server().ActiveSessions(), 1u);
}

TEST(SessionStep, WindowSizeThatIsNotAWholeNumberIsIgnored) {
  TTestServer server;
  THttpTestClient browser = server.Client();
  browser.Get("/");
  // Both values are rejected, one for its sign and one for its unit suffix, so both sizes stay at
  // their default of 0.
  browser.Get("/$/StartCheck?IW_width=-5&IW_height=12px");
  const auto session = server.Server().Sessions().Find(browser.SessionId());
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->WindowWidth, 0);
  EXPECT_EQ(session->WindowHeight, 0);
}

TEST(SessionStep, HandlerRunsOnlyInAnExistingSession) {
  TEngineServer engine;
  THttpTestClient browser = engine.server.Client();

  // Without a cookie the handler does not run: the request only starts a session and returns the
  // start page.
  const THttpResponse first = browser.Get("/Echo.php?id=7");
  EXPECT_EQ(first.Status, 200);
  EXPECT_THAT(first.Body, HasSubstr("/$/StartCheck"));
  EXPECT_FALSE(browser.SessionId().empty());
  EXPECT_EQ(engine.echoRuns, 0);

  const THttpResponse second = browser.Get("/Echo.php?id=7");
  EXPECT_EQ(second.Body, "id=7");
  EXPECT_EQ(engine.echoRuns, 1);
  // The session cookie is sent again with the handler's reply.
  EXPECT_EQ(second.Header("Set-Cookie"), "IW_Vintrel=" + browser.SessionId() + "_1; Path=/; HttpOnly; SameSite=Lax");
}

TEST(SessionStep, UnknownSessionIdGetsInvalidSessionReplyAndLosesCookie) {
  TTestServer server;
  THttpTestClient browser = server.Client();
  browser.Cookies()["IW_Vintrel"] = "NoSuchSession_1";

  // A cookie naming no session gets a 500 that quotes the id and an expired cookie, and it creates
  // no new session.
  const THttpResponse reply = browser.Get("/Login.php");
  EXPECT_EQ(reply.Status, 500);
  EXPECT_THAT(reply.Body, HasSubstr("Session is invalid"));
  EXPECT_THAT(reply.Body, HasSubstr("NoSuchSession"));
  EXPECT_TRUE(RemovesSessionCookie(reply));
  EXPECT_EQ(server.Server().ActiveSessions(), 0u);
  EXPECT_TRUE(browser.SessionId().empty());
}

TEST(SessionStep, IdleSessionGetsExpiredReplyThenANewSessionStarts) {
  TEngineServer engine;
  THttpTestClient browser = engine.StartedBrowser();
  const std::string oldId = browser.SessionId();

  engine.server.Clock().Advance(minutes(10));  // before the timeout thread's pass
  const THttpResponse expired = browser.Get("/Echo.php");
  EXPECT_EQ(expired.Status, 500);
  EXPECT_THAT(expired.Body, HasSubstr("Application time-out"));
  EXPECT_TRUE(RemovesSessionCookie(expired));
  EXPECT_EQ(engine.echoRuns, 0);

  // A browser that still sends the old cookie keeps hearing that it expired.
  THttpTestClient stale = engine.server.Client();
  // The expired id is still recognised, so an old cookie gets the time-out text rather than
  // "Session is invalid" (compare the restart test).
  stale.Cookies()["IW_Vintrel"] = oldId + "_1";
  EXPECT_THAT(stale.Get("/Echo.php").Body, HasSubstr("Application time-out"));

  // The expired reply removed the browser's cookie, so this request starts a fresh session with a
  // new id.
  const THttpResponse restarted = browser.Get("/Echo.php");
  EXPECT_EQ(restarted.Status, 200);
  EXPECT_THAT(restarted.Body, HasSubstr("/$/StartCheck"));
  EXPECT_NE(browser.SessionId(), oldId);
}

TEST(SessionStep, TimeoutPassEndsIdleSessionsOnly) {
  TTestServer server;
  THttpTestClient fresh = server.Client();
  fresh.Get("/");  // never comes back: 1 minute
  THttpTestClient active = server.Client();
  active.StartSession();  // 10 minutes
  ASSERT_EQ(server.Server().ActiveSessions(), 2u);

  // Trace: the fresh session's one minute runs out at 59 s + 1 s = 60 s, and the active one's 10
  // minutes at 60 s + 8 min + 1 min. Each pass returns how many sessions it ended.
  EXPECT_EQ(server.AdvanceAndRunTimeoutPass(seconds(59)), 0u);
  EXPECT_EQ(server.AdvanceAndRunTimeoutPass(seconds(1)), 1u);
  EXPECT_EQ(server.Server().Sessions().Find(fresh.SessionId()), nullptr);

  EXPECT_EQ(server.AdvanceAndRunTimeoutPass(minutes(8)), 0u);
  EXPECT_EQ(server.AdvanceAndRunTimeoutPass(minutes(1)), 1u);
  EXPECT_EQ(server.Server().ActiveSessions(), 0u);

  const THttpResponse late = active.Get("/");
  EXPECT_EQ(late.Status, 500);
  EXPECT_THAT(late.Body, HasSubstr("Application time-out"));
  EXPECT_TRUE(RemovesSessionCookie(late));
}

TEST(SessionStep, RestartEndsTheSessionAndRemovesTheCookie) {
  TTestServer server;
  // The address matches regardless of letter case and with or without a trailing slash.
  for (const char* address : {"/$/start", "/$/START/"}) {
    SCOPED_TRACE(address);
    THttpTestClient browser = server.Client();
    browser.StartSession();
    const std::string oldId = browser.SessionId();
    ASSERT_EQ(server.Server().ActiveSessions(), 1u);

    const THttpResponse reply = browser.Get(address);
    EXPECT_EQ(reply.Status, 200);
    EXPECT_TRUE(RemovesSessionCookie(reply));
    EXPECT_EQ(server.Server().ActiveSessions(), 0u);

    THttpTestClient stale = server.Client();
    stale.Cookies()["IW_Vintrel"] = oldId + "_1";
    // After a restart, the old id counts as unknown, not as expired.
    EXPECT_THAT(stale.Get("/").Body, HasSubstr("Session is invalid"));
  }
}

TEST(SessionStep, FrameworkAddressErrors) {
  TTestServer server;
  THttpTestClient cookieless = server.Client();
  // A StartCheck without a cookie is refused with a 500 and no session is created; error texts
  // pass through EscapeErrorText, so the test matches the escaped form.
  const THttpResponse check = cookieless.Get("/$/StartCheck?IW_width=1");
  EXPECT_EQ(check.Status, 500);
  EXPECT_THAT(check.Body, HasSubstr(dispatch::EscapeErrorText("/$/StartCheck requires a session Id.")));
  EXPECT_TRUE(check.SetCookies().empty());
  EXPECT_EQ(server.Server().ActiveSessions(), 0u);

  THttpTestClient browser = server.Client();
  browser.StartSession();
  const THttpResponse mainForm = browser.Get("/$/");
  EXPECT_EQ(mainForm.Status, 500);
  EXPECT_THAT(mainForm.Body, HasSubstr(dispatch::EscapeErrorText("Application main form is not defined")));
  EXPECT_TRUE(mainForm.SetCookies().empty());
}

TEST(SessionStep, PagesInsideTheSession) {
  TEngineServer engine;
  engine.server.WriteWebFile("docs/index.html", "docs index");
  engine.server.WriteWebFile("about.html", "about");
  // With no index.html at the root, "/" inside a session gives a page linking to "/$/" and
  // re-sends the cookie.
  THttpTestClient browser = engine.StartedBrowser();  // no index.html at the root

  const THttpResponse root = browser.Get("/");
  EXPECT_EQ(root.Status, 200);
  EXPECT_THAT(root.Body, HasSubstr("/$/"));
  EXPECT_FALSE(root.SetCookies().empty());

  // A directory address serves that directory's index.html.
  EXPECT_EQ(browser.Get("/docs/").Body, "docs index");
  const THttpResponse about = browser.Get("/about.html");
  EXPECT_EQ(about.Body, "about");
  EXPECT_EQ(about.Header("Content-Type"), "text/html; charset=UTF-8");

  // A trailing slash or extra letters after the handler name do not reach the handler; such
  // addresses get a plain 404 with no cookie.
  for (const char* missing : {"/nothing.html", "/Echo.php/", "/Echo.phpx"}) {
    SCOPED_TRACE(missing);
    const THttpResponse reply = browser.Get(missing);
    EXPECT_EQ(reply.Status, 404);
    EXPECT_TRUE(reply.SetCookies().empty());
  }
  EXPECT_EQ(engine.echoRuns, 0);
}

}  // namespace
}  // namespace vintrel::testing
