/*
 * Checks that the tree and grid handlers refuse any session whose login_user is unset, and that a
 * successful TLogin run opens both handlers for that one session. SetUp creates Manage with one
 * admin row plus small Tree and product tables. Each refused request must raise EHttpStatusError
 * with status 403 and the message "Login required.", and Everything compares the rows before and
 * after to show nothing changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "HandlerTestFixture.h"
#include "handlers/Login.h"
#include "handlers/MyGridData.h"
#include "handlers/TreeData.h"
#include "web/Errors.h"

namespace vintrel::handlers {
namespace {

using testing::TRows;

class LoginGateTest : public testing::THandlerTest {
 protected:
  void SetUp() override {
    THandlerTest::SetUp();
    Db().Exec("create table Manage(username text, password text)");
    Db().Exec("insert into Manage values('admin','pw')");
    Db().Exec("create table Tree(id text, title text)");
    Db().Exec("insert into Tree values('A10','a'),('A1001','b')");
    Db().Exec("create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer)");
    Db().Exec("insert into product values('C01','A1','x',1,2)");
  }

  // Tree rows and then product rows in a fixed order, so two snapshots are equal only if neither
  // table changed.
  TRows Everything() {
    TRows rows = Db().Query("select * from Tree order by id");
    for (auto& row : Db().Query("select * from product order by rowid")) rows.push_back(row);
    return rows;
  }

  TLogin login;
  TTreeData tree;
  TMyGridData grid;
};

TEST_F(LoginGateTest, TreeAndGridRefuseASessionThatHasNotLoggedIn) {
  const TRows before = Everything();
  // false: the session starts with login_user unset.
  auto& session = NewSession(false);
  const struct {
    web::TContentBase* handler;
    std::vector<std::string> fields;
  } requests[] = {
      {&tree, {}},
      {&tree, {"Action=Add", "ID=A10", "Title=t"}},
      {&tree, {"Action=Del", "ID=A10"}},
      {&grid, {"Action=Q_ID", "id=A"}},
      {&grid, {"Action=delete", "id=C01"}},
      {&grid, {"Action=insert into", "Rowdata=C02,A1,y,1,2"}},
      {&grid, {"page=abc"}},  // refused before the fields are looked at
  };
  for (const auto& request : requests) {
    try {
      // Run lets the exception through, so a normal return means the request was served and the
      // case fails.
      session.Run(*request.handler, request.fields);
      ADD_FAILURE() << "served without login";
    } catch (const web::EHttpStatusError& error) {
      EXPECT_EQ(error.Status(), 403);
      EXPECT_EQ(std::string(error.what()), "Login required.");
    }
  }
  EXPECT_EQ(Everything(), before);
  // A failed login opens nothing either.
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=wrong"}).Body(), "0");
  EXPECT_EQ(session.RunError(tree, {}), "Login required.");
}

TEST_F(LoginGateTest, LoginOpensBothDocumentsForThatSessionOnly) {
  auto& session = NewSession(false);
  auto& other = NewSession(false);
  EXPECT_EQ(session.Run(login, {"username=admin", "passw=pw"}).Body(), "1");
  // A10 is a prefix of A1001, so the reply nests A1001 as a child of the closed A10 node.
  EXPECT_EQ(session.Run(tree, {}).Body(),
            R"([{"id":"A10","text":"a","state":"closed","children":[{"id":"A1001","text":"b"}]}])");
  EXPECT_NE(session.Run(grid, {"Action=Q_ID", "id=A"}).Body().find("\"total\":1"), std::string::npos);
  // other never logged in; the login lives in session's own data and does not reach it.
  EXPECT_EQ(other.RunError(grid, {"Action=Q_ID", "id=A"}), "Login required.");
}

}  // namespace
}  // namespace vintrel::handlers
