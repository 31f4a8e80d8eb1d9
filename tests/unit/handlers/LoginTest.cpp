#include "handlers/Login.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandlerTestFixture.h"

namespace vintrel::handlers {
namespace {

using testing::TTestSession;

class LoginTest : public testing::THandlerTest {
 protected:
  void SetUp() override {
    THandlerTest::SetUp();
    Db().Exec("create table Manage(username text, password text)");
  }

  TLogin login;
};

TEST_F(LoginTest, AnswersAgainstTheFirstRowOfManage) {
  Db().Exec("insert into Manage values('admin','s3cret'),('guest','guest')");
  struct TCase {
    const char* name;
    std::string loggedInAs;  // login_user before the request
    std::vector<std::string> fields;
    std::string body;
    std::string userAfter;
  };
  const TCase cases[] = {
      {"right credentials", "", {"username=admin", "passw=s3cret"}, "1", "admin"},
      {"wrong password", "", {"username=admin", "passw=s3cre"}, "0", ""},
      {"password case", "", {"username=admin", "passw=S3cret"}, "0", ""},
      {"user name case", "", {"username=ADMIN", "passw=s3cret"}, "0", ""},
      {"trailing blank", "", {"username=admin ", "passw=s3cret"}, "0", ""},
      {"second row", "", {"username=guest", "passw=guest"}, "0", ""},
      {"nothing sent", "", {}, "0", ""},
      {"status, not logged in", "", {"iflogin=1"}, "0", ""},
      {"empty iflogin is absent", "admin", {"iflogin=", "username=admin", "passw=s3cret"}, "1", "admin"},
      {"status, logged in, no credentials", "admin", {"iflogin=1"}, "10", "admin"},
      {"status, logged in, credentials", "admin", {"iflogin=yes", "username=admin", "passw=s3cret"}, "11", "admin"},
      {"failed check keeps the login", "admin", {"username=admin", "passw=x"}, "0", "admin"},
      {"field names ignore case", "", {"USERNAME=admin", "Passw=s3cret"}, "1", "admin"},
  };
  for (const auto& c : cases) {
    auto& session = NewSession(false);
    session.Data().login_user = c.loggedInAs;
    const auto reply = session.Run(login, c.fields);
    EXPECT_EQ(reply.Body(), c.body) << c.name;
    EXPECT_EQ(reply.ContentType, "text/html; charset=UTF-8") << c.name;
    EXPECT_EQ(session.Data().login_user, c.userAfter) << c.name;
  }
}

TEST_F(LoginTest, StatusAfterLoginAndAfterAFailedCheck) {
  Db().Exec("insert into Manage values('admin','s3cret')");
  auto& session = NewSession(false);
  EXPECT_EQ(session.Run(login, {"iflogin=1"}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=s3cret"}).Body(), "1");
  EXPECT_EQ(session.Run(login, {"iflogin=1"}).Body(), "10");
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=wrong"}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"iflogin=1"}).Body(), "10");
  EXPECT_EQ(session.Data().login_user, "admin");
}

TEST_F(LoginTest, SessionsLogInIndependently) {
  Db().Exec("insert into Manage values('admin','s3cret')");
  auto& first = NewSession(false);
  auto& second = NewSession(false);
  EXPECT_EQ(first.Run(login, {"username=admin", "passw=s3cret"}).Body(), "1");
  EXPECT_EQ(second.Run(login, {"iflogin=1"}).Body(), "0");
  EXPECT_EQ(second.Data().login_user, "");
}

TEST_F(LoginTest, NullPasswordMatchesAnEmptyOne) {
  Db().Exec("insert into Manage values('admin',NULL)");
  auto& session = NewSession(false);
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=x"}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=admin"}).Body(), "1");
  EXPECT_EQ(session.Data().login_user, "admin");
}

TEST_F(LoginTest, EmptyManageTableAcceptsNothing) {
  auto& session = NewSession(false);
  EXPECT_EQ(session.Run(login, {}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=", "passw="}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=s3cret"}).Body(), "0");
  EXPECT_EQ(session.Data().login_user, "");
}

TEST_F(LoginTest, DatabaseErrorsReachTheCallerAndKeepTheLogin) {
  Db().Exec("drop table Manage");
  auto& session = NewSession(false);
  session.Data().login_user = "admin";
  EXPECT_EQ(session.RunError(login, {"iflogin=1"}), "no such table: Manage");
  EXPECT_EQ(session.Data().login_user, "admin");
}

}  // namespace
}  // namespace vintrel::handlers
