/*
 * Checks that login state belongs to the session cookie: one browser's login does not show in
 * another's status query, and a wrong password leaves the status at "0". A missing Manage table
 * gives a 500 error page without ending the logged-in session.
 */
#include <gtest/gtest.h>

#include "http/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

class LoginHttpTest : public THandlerHttpTest {};

TEST_F(LoginHttpTest, LoginAndStatusThroughTheSessionCookie) {
  THttpTestClient browser = Browser(false);
  THttpTestClient other = Browser(false);
  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "0");
  // This password carries one extra trailing character, so the attempt must fail.
  EXPECT_EQ(browser.Get("/Login.php?username=admin&passw=pa%20ss%26w%C3%B6rdx").Body, "0");

  const THttpResponse login = browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd");
  EXPECT_EQ(login.Status, 200);
  EXPECT_EQ(login.Body, "1");
  EXPECT_EQ(login.Header("Content-Type"), "text/html; charset=UTF-8");

  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "10");
  EXPECT_EQ(browser.Get("/sub/LOGIN.PHP?iflogin=1&username=admin&passw=pa%20ss%26w%C3%B6rd").Body, "11");
  EXPECT_EQ(other.Get("/Login.php?iflogin=1").Body, "0");
}

TEST_F(LoginHttpTest, MissingManageTableIsAnErrorReplyAndTheSessionSurvives) {
  THttpTestClient browser = Browser();
  Exec("alter table Manage rename to Accounts");
  const THttpResponse failed = browser.Get("/Login.php?iflogin=1");
  EXPECT_EQ(failed.Status, 500);
  EXPECT_TRUE(ShowsMessage(failed, "no such table: Manage")) << failed.Body;
  // Once the table is back, the same browser still reads "10", so the failed request did not drop
  // its login.
  Exec("alter table Accounts rename to Manage");
  EXPECT_EQ(browser.Get("/Login.php?iflogin=1").Body, "10");
}

}  // namespace
}  // namespace vintrel::testing
