/*
 * Checks that the TreeData, GridData and History handlers refuse a session that has not logged in.
 * Each refusal is a 403 HTML page saying Login required. and changes no row. A wrong password
 * keeps the refusal, and the right one opens the handlers.
 */
#include <gtest/gtest.h>

#include "http/handlers/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

class LoginGateHttpTest : public THandlerHttpTest {};

TEST_F(LoginGateHttpTest, TreeGridAndHistoryAnswer403UntilTheSessionLogsIn) {
  Exec("insert into Tree values('A10','a');"
       "insert into product values('C01','A1','x',1,2)");
  // Browser(false) gives a session that has not logged in, as the 403s below require.
  THttpTestClient browser = Browser(false);
  const char* targets[] = {
      "/TreeData.php",
      "/TreeData.php?Action=Add&ID=A10&Title=t",
      "/TreeData.php?Action=Del&ID=A10",
      "/GridData.php?Action=Q_ID&id=A",
      "/GridData.php?Action=delete&id=C01",
      "/GridData.php?Action=insert%20into&Rowdata=C02,A1,y,1,2",
      "/History.php",
      "/History.php?Action=undo&id=1",
  };
  for (const char* target : targets) {
    const THttpResponse reply = browser.Get(target);
    EXPECT_EQ(reply.Status, 403) << target;
    EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=UTF-8") << target;
    EXPECT_TRUE(ShowsMessage(reply, "Login required.")) << target;
  }
  EXPECT_EQ(Query("select count(*) from Tree"), (THttpRows{{"1"}}));
  EXPECT_EQ(Query("select count(*) from product"), (THttpRows{{"1"}}));

  // Login.php answers 0 for a rejected password and 1 for an accepted one.
  EXPECT_EQ(browser.Post("/Login.php", "username=admin&passw=wrong").Body, "0");
  EXPECT_EQ(browser.Get("/TreeData.php").Status, 403);
  // The password is form-encoded, so it matches only after + and the percent escapes are decoded.
  EXPECT_EQ(browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");
  const THttpResponse tree = browser.Get("/TreeData.php");
  EXPECT_EQ(tree.Status, 200);
  // Each Tree row becomes an object of id and text, the text taken from title.
  EXPECT_EQ(tree.Body, R"([{"id":"A10","text":"a"}])");
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=A").Status, 200);
}

}  // namespace
}  // namespace vintrel::testing
