/*
 * Tests the per-session data module. A new module refers to its web application, carries the
 * default SQLite connection settings without connecting, and owns a query bound to that
 * connection. Two modules keep their own connections, queries and login names over one database
 * file. CurrentUserSession finds the module of the session bound to the calling thread, and throws
 * with a message when there is none.
 */
#include "session/UserSessionUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "web/Application.h"
#include "web/SessionBinding.h"

namespace vintrel::session {
namespace {

// Points a module at a test database before its first statement.
void UseDatabase(TIWUserSession& module, const std::string& path) {
  // Only the entry that starts with "Database=" is rewritten, in place. The other parameters keep
  // their values and order.
  for (auto& line : module.sqlcon.Params()) {
    if (line.rfind("Database=", 0) == 0) line = "Database=" + path;
  }
}

// Turns the thrown error into text so tests can compare messages, and gives "(no error)" when
// nothing is thrown.
std::string CurrentUserSessionError() {
  try {
    CurrentUserSession();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(UserSessionUnitTest, CreatedWithItsSettingsAndNotConnected) {
  web::TIWApplication app("s1");
  TIWUserSession module(nullptr, &app);
  EXPECT_EQ(module.WebApplication(), &app);
  // The parameters are compared in order, as a whole list.
  EXPECT_EQ(module.sqlcon.Params(), (std::vector<std::string>{"StringFormat=Unicode", "LockingMode=Normal",
                                                               "Synchronous=Full", "DriverID=SQLite",
                                                               "Database=DataBase\\Mydata.db3"}));
  EXPECT_FALSE(module.sqlcon.Connected());
  EXPECT_EQ(module.sqlcon.Name(), "sqlcon");
  EXPECT_EQ(module.FDQuery1.Name(), "FDQuery1");
  EXPECT_EQ(&module.FDQuery1.Connection(), &module.sqlcon);
  EXPECT_FALSE(module.FDQuery1.Active());
  EXPECT_TRUE(module.login_user.empty());
}

TEST(UserSessionUnitTest, TwoModulesHaveTheirOwnConnectionQueryAndLogin) {
  vintrel::testing::TTempFolder folder;
  const std::string path = folder.File("Mydata.db3");
  web::TIWApplication appA("a");
  web::TIWApplication appB("b");
  TIWUserSession a(nullptr, &appA);
  TIWUserSession b(nullptr, &appB);
  UseDatabase(a, path);
  UseDatabase(b, path);

  // Statements on a leave b's connection closed and b's login empty, as the next two checks show.
  a.sqlcon.ExecSQL("create table Manage(username text, password text)");
  a.sqlcon.ExecSQL("insert into Manage values('admin','pw')");
  a.login_user = "admin";
  EXPECT_FALSE(b.sqlcon.Connected());
  EXPECT_TRUE(b.login_user.empty());

  a.FDQuery1.Open("select*from Manage");
  b.FDQuery1.Open("select count(*) from Manage");
  b.sqlcon.ExecSQL("insert into Manage values('guest','x')");  // no read lock of a's result in the way
  EXPECT_EQ(a.FDQuery1.RecordCount(), 1);
  EXPECT_EQ(a.FDQuery1.FieldByName("username").AsString(), "admin");
  // b counted the rows before its own insert, so its open result still reads 1.
  EXPECT_EQ(b.FDQuery1.Fields(0).AsString(), "1");
  // b connects as soon as its first query runs.
  EXPECT_TRUE(b.sqlcon.Connected());
}

TEST(UserSessionUnitTest, CurrentUserSessionIsTheBoundSessionsModule) {
  EXPECT_EQ(CurrentUserSessionError(), "No session is bound to this thread.");

  web::TIWApplication app("bound");
  auto module = std::make_unique<TIWUserSession>(nullptr, &app);
  TIWUserSession* expected = module.get();
  // The application takes ownership of the module, so the raw pointer kept just before is the only
  // way left to compare.
  app.SetData(std::move(module));
  {
    web::TSessionBinding binding(&app);
    EXPECT_EQ(CurrentUserSession(), expected);

    // The binding belongs to this thread only.
    std::string otherThread;
    // A thread started inside the binding's scope still sees no bound session.
    std::thread([&] { otherThread = CurrentUserSessionError(); }).join();
    EXPECT_EQ(otherThread, "No session is bound to this thread.");
  }
  // Once the binding's scope ends, the thread is unbound again.
  EXPECT_EQ(CurrentUserSessionError(), "No session is bound to this thread.");

  // An application with no data can still be bound, but it yields a different error.
  web::TIWApplication empty("no data");
  web::TSessionBinding binding(&empty);
  EXPECT_EQ(CurrentUserSessionError(), "The session bound to this thread has no user session data.");
}

}  // namespace
}  // namespace vintrel::session
