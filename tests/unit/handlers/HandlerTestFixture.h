#pragma once

// Shared set-up of the handler tests: a database file in a fresh temporary
// folder, sessions whose connection points at it, and a way to run a
// handler inside a session the way the framework does.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/UserSessionUnit.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"
#include "web/Application.h"
#include "web/ContentBase.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/SessionBinding.h"

namespace vintrel::testing {

// One browser session with its data module, pointed at the test file.
class TTestSession {
 public:
  explicit TTestSession(const std::string& databasePath) : app_("test-session") {
    auto data = std::make_unique<session::TIWUserSession>(nullptr, &app_);
    for (auto& line : data->sqlcon.Params())
      if (line.rfind("Database=", 0) == 0) line = "Database=" + databasePath;
    data_ = data.get();
    app_.SetData(std::move(data));
  }

  session::TIWUserSession& Data() { return *data_; }

  // Runs the handler as the framework does: the session bound to the thread,
  // the fields as "name=value" lines, then its costly step if it left one.
  // Exceptions pass through.
  web::THttpReply Run(web::TContentBase& handler, const std::vector<std::string>& fields,
                      const std::string& remoteAddress = "192.0.2.1") {
    web::THttpReply reply = Execute(handler, fields, remoteAddress);
    if (auto step = std::move(reply.CostlyStep)) {
      reply.CostlyStep = nullptr;
      const web::TSessionBinding binding(&app_);
      step(reply);
    }
    return reply;
  }

  // The handler's own run alone: a costly step it leaves stays in the reply.
  web::THttpReply Execute(web::TContentBase& handler, const std::vector<std::string>& fields,
                          const std::string& remoteAddress = "192.0.2.1") {
    web::THttpRequest request;
    request.RemoteAddress = remoteAddress;
    for (const auto& field : fields) request.QueryFields().Add(field);
    web::THttpReply reply;
    reply.ContentType.clear();  // so a test sees that the handler sets it
    web::TStrings params;
    const web::TSessionBinding binding(&app_);
    EXPECT_TRUE(handler.DoExecute(request, reply, "", app_, params));
    return reply;
  }

  // The message of the exception that the handler raises, or "" when none.
  std::string RunError(web::TContentBase& handler, const std::vector<std::string>& fields,
                       const std::string& remoteAddress = "192.0.2.1") {
    try {
      Run(handler, fields, remoteAddress);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

 private:
  web::TIWApplication app_;
  session::TIWUserSession* data_ = nullptr;
};

class THandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    databasePath_ = folder_.File("Mydata.db3");
    database_ = std::make_unique<TTestDatabase>(databasePath_);
  }

  void TearDown() override {
    sessions_.clear();
    database_.reset();
  }

  TTestDatabase& Db() { return *database_; }
  const std::string& DatabasePath() const { return databasePath_; }

  // A new session; logged in as "admin" unless loggedIn is false.
  TTestSession& NewSession(bool loggedIn = true) {
    sessions_.push_back(std::make_unique<TTestSession>(databasePath_));
    if (loggedIn) sessions_.back()->Data().login_user = "admin";
    return *sessions_.back();
  }

 private:
  TTempFolder folder_;
  std::string databasePath_;
  std::unique_ptr<TTestDatabase> database_;
  std::vector<std::unique_ptr<TTestSession>> sessions_;
};

}  // namespace vintrel::testing
