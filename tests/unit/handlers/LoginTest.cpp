/*
 * Drives TLogin through TTestSession against a Manage table created in SetUp, checking the reply
 * body, its content type and the session's login_user afterwards. A credential check answers "0"
 * or "1". An iflogin status question answers "0" when the session is not logged in, "10" when it
 * is, and "11" when it is and correct credentials came with the question. A stored password is
 * compared as plain text unless the password module accepts it as a hash. A hash check is left in
 * the reply as a costly step that Run performs afterwards. A TSignInBrake with an injected clock
 * limits repeated failures per user and address.
 */
#include "handlers/Login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "HandlerTestFixture.h"
#include "password/PasswordHash.h"
#include "web/Errors.h"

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

// Only Manage's first row counts, so guest's own credentials answer "0". Values must match
// exactly, so a different case or a trailing blank fails, while field names match in any case.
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
  // Each case gets a fresh session so no login carries over; presetting login_user stands in for a
  // session that logged in earlier.
  for (const auto& c : cases) {
    auto& session = NewSession(false);
    session.Data().login_user = c.loggedInAs;
    const auto reply = session.Run(login, c.fields);
    EXPECT_EQ(reply.Body(), c.body) << c.name;
    EXPECT_EQ(reply.ContentType, "text/html; charset=UTF-8") << c.name;
    EXPECT_EQ(session.Data().login_user, c.userAfter) << c.name;
  }
}

// A failed check after a login leaves login_user alone, so the status stays "10".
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

// A NULL password matches an empty one, and a request without passw sends an empty one, so only
// that request logs in.
TEST_F(LoginTest, NullPasswordMatchesAnEmptyOne) {
  Db().Exec("insert into Manage values('admin',NULL)");
  auto& session = NewSession(false);
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=x"}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=admin"}).Body(), "1");
  EXPECT_EQ(session.Data().login_user, "admin");
}

// With no row there is no first row to compare with, so even an empty name and password answer
// "0".
TEST_F(LoginTest, EmptyManageTableAcceptsNothing) {
  auto& session = NewSession(false);
  EXPECT_EQ(session.Run(login, {}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=", "passw="}).Body(), "0");
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=s3cret"}).Body(), "0");
  EXPECT_EQ(session.Data().login_user, "");
}

TEST_F(LoginTest, HashedRowsAreVerifiedAndEverythingElseIsText) {
  // libsodium's smallest limits keep the test fast; the form is the same.
  const std::string hash = password::HashPassword("s3cret", {1, 8192});
  // Shaped like a hash but of an algorithm the check does not accept, so it is compared as plain
  // text; its tail reuses the last 43 characters of the real hash.
  const std::string otherAlgorithm =
      "$argon2i$v=19$m=8,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$" + hash.substr(hash.size() - 43);
  // Dropping the last five characters spoils the hash form, so this too is compared as text.
  const std::string truncated = hash.substr(0, hash.size() - 5);
  struct TCase {
    std::string stored;
    std::string typed;
    std::string body;
  };
  const TCase cases[] = {
      {"s3cret", "s3cret", "1"},
      {"s3cret", "s3cre", "0"},
      {hash, "s3cret", "1"},
      {hash, "s3crett", "0"},
      {hash, "", "0"},
      {hash, hash, "0"},  // the hash itself is no password
      {otherAlgorithm, otherAlgorithm, "1"},
      {otherAlgorithm, "s3cret", "0"},
      {truncated, truncated, "1"},
      {truncated, "s3cret", "0"},
  };
  for (const auto& c : cases) {
    // Manage is emptied each round so that the one inserted row is its first row.
    Db().Exec("delete from Manage");
    Db().Exec("insert into Manage values('admin','" + c.stored + "')");
    auto& session = NewSession(false);
    const auto reply = session.Run(login, {"username=admin", "passw=" + c.typed});
    EXPECT_EQ(reply.Body(), c.body) << c.stored << " / " << c.typed;
    EXPECT_EQ(session.Data().login_user, c.body == "1" ? "admin" : "") << c.stored << " / " << c.typed;
  }

  // A status question from a logged-in session keeps its "1" before the check.
  auto& session = NewSession(true);
  EXPECT_EQ(session.Run(login, {"iflogin=1", "username=admin", "passw=" + truncated}).Body(), "11");
}

// With a hashed row, a wrong user name costs the same hash check as a
// wrong password (its result thrown away), so the answer's time does not
// tell which was wrong; a bare status question checks nothing.
TEST_F(LoginTest, AWrongUserNamePaysForTheSameHashCheckAsAWrongPassword) {
  Db().Exec("insert into Manage values('admin','" + password::HashPassword("s3cret", {1, 8192}) + "')");
  struct TCase {
    std::vector<std::string> fields;
    bool checksHash;
    std::string body;
  };
  const TCase cases[] = {
      {{"username=admin", "passw=guess"}, true, "0"},
      {{"username=nobody", "passw=guess"}, true, "0"},
      {{"username=nobody", "passw=s3cret"}, true, "0"},
      {{"username=", "passw=s3cret"}, true, "0"},
      {{"username=admin", "passw=s3cret"}, true, "1"},
      {{"iflogin=1"}, false, "0"},
  };
  for (const auto& c : cases) {
    auto& session = NewSession(false);
    // Execute stops before the costly step, so its presence shows whether a hash check was queued;
    // Run then performs it to get the body. Every credential request queues one, even with an
    // unknown or empty user name.
    EXPECT_EQ(static_cast<bool>(session.Execute(login, c.fields).CostlyStep), c.checksHash) << c.fields[0];
    EXPECT_EQ(session.Run(login, c.fields).Body(), c.body) << c.fields[0];
  }
}

TEST_F(LoginTest, AStoredHashThatAsksTooMuchIsAnError) {
  Db().Exec("insert into Manage values('admin','$argon2id$v=19$m=4194304,t=2,p=1$c29tZXNhbHRzb21lc2FsdA$"
            "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY')");
  auto& session = NewSession(false);
  // The stored parameters ask for more than the server allows, so the handler raises an error
  // instead of answering "0", and login_user stays empty.
  EXPECT_NE(session.RunError(login, {"username=admin", "passw=x"}).find("more memory or passes than the server allows"),
            std::string::npos);
  EXPECT_EQ(session.Data().login_user, "");
}

TEST_F(LoginTest, TenFailuresBrakeThePairUntilTheWaitIsOver) {
  auto now = std::chrono::system_clock::now();
  // The brake reads time through this lambda, so the test moves the clock by changing now instead
  // of waiting.
  auto brake = std::make_shared<TSignInBrake>([&now] { return now; }, nullptr);
  TLogin brakedLogin(brake);
  Db().Exec("insert into Manage values('admin','" + password::HashPassword("s3cret", {1, 8192}) + "')");
  auto& session = NewSession(false);
  // Ten wrong guesses for admin from the default remote address 192.0.2.1.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(session.Run(brakedLogin, {"username=admin", "passw=guess"}).Body(), "0");

  try {
    // During the wait even the right password is refused with 429 before it is checked, and
    // RetryAfter reports the 60 seconds left.
    session.Run(brakedLogin, {"username=admin", "passw=s3cret"});
    ADD_FAILURE() << "the right password was checked during the wait";
  } catch (const web::EHttpStatusError& error) {
    EXPECT_EQ(error.Status(), 429);
    EXPECT_STREQ(error.what(), "Too many failed sign-ins for this user; try again in 1 minute.");
    EXPECT_EQ(error.RetryAfter(), std::chrono::seconds(60));
  }
  EXPECT_EQ(session.Data().login_user, "");
  // Status questions and other addresses are not braked.
  EXPECT_EQ(session.Run(brakedLogin, {"iflogin=1"}).Body(), "0");
  // Another remote address makes a different user and address pair, and that pair is not braked.
  EXPECT_EQ(session.Run(brakedLogin, {"username=admin", "passw=s3cret"}, "192.0.2.9").Body(), "1");

  // Moving the clock on by exactly the wait ends it. The right password then succeeds and clears
  // the pair's count, leaving the brake with no entries.
  now += std::chrono::seconds(60);
  auto& later = NewSession(false);
  EXPECT_EQ(later.Run(brakedLogin, {"username=admin", "passw=s3cret"}).Body(), "1");
  EXPECT_EQ(later.Data().login_user, "admin");
  EXPECT_EQ(brake->WaitLeft("admin", "192.0.2.1"), std::chrono::seconds(0));
  EXPECT_EQ(brake->EntryCount(), 0u) << "the correct sign-in cleared the count";
}

TEST_F(LoginTest, DatabaseErrorsReachTheCallerAndKeepTheLogin) {
  Db().Exec("drop table Manage");
  auto& session = NewSession(false);
  session.Data().login_user = "admin";
  // The query error reaches the caller as the exception message, and the earlier login is not
  // cleared.
  EXPECT_EQ(session.RunError(login, {"iflogin=1"}), "no such table: Manage");
  EXPECT_EQ(session.Data().login_user, "admin");
}

}  // namespace
}  // namespace vintrel::handlers
