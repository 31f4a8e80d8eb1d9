/*
 * Walks one browser through the start exchange. A GET of / returns a page that points at the
 * StartCheck step and sets a session cookie, the check answers with a form, and a POST of the
 * window size then serves index.html itself, all within one session.
 */
#include <gtest/gtest.h>

#include "http/TestServer.h"

namespace vintrel::testing {
namespace {

TEST(SessionStep, StartExchangeEndsWithIndexInsideTheSession) {
  TTestServer server;
  server.WriteWebFile("index.html", "<html>front end</html>");
  THttpTestClient browser = server.Client();

  const THttpResponse first = browser.Get("/");
  EXPECT_EQ(first.Status, 200);
  EXPECT_EQ(first.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_NE(first.Body.find("/$/StartCheck"), std::string::npos);
  const std::string id = browser.SessionId();
  // 22 characters from the 64-character alphabet checked below carry 22 × 6 = 132 bits.
  ASSERT_EQ(id.size(), 22u);
  EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789~-"),
            std::string::npos);
  EXPECT_EQ(first.Header("Set-Cookie"), "IW_Vintrel=" + id + "_1; Path=/; HttpOnly; SameSite=Lax");

  const THttpResponse check = browser.Get("/$/StartCheck?IW_AjaxID=1&IW_width=800&IW_height=600");
  EXPECT_EQ(check.Status, 200);
  EXPECT_NE(check.Body.find("<form"), std::string::npos);

  const THttpResponse index = browser.Post("/", "IW_width=800&IW_height=600");
  EXPECT_EQ(index.Status, 200);
  EXPECT_EQ(index.Body, "<html>front end</html>");
  // The POST must keep the cookie's session rather than start another one.
  EXPECT_EQ(browser.SessionId(), id);
  EXPECT_EQ(index.Header("Connection"), "close");
  EXPECT_EQ(index.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(server.Server().ActiveSessions(), 1u);
}

}  // namespace
}  // namespace vintrel::testing
