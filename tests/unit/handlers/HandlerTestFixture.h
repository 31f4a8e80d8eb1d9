#pragma once

// Shared set-up of the handler tests: a database file in a fresh temporary
// folder, sessions whose connection points at it, and a way to run a
// handler inside a session the way the framework does.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "session/UserSessionUnit.h"
#include "web/Application.h"
#include "web/ContentBase.h"
#include "web/HttpReply.h"
#include "web/HttpRequest.h"
#include "web/SessionBinding.h"

namespace vintrel::testing {

using TRows = std::vector<std::vector<std::string>>;

// A direct sqlite3 connection for preparing and inspecting the test file.
class TTestDatabase {
 public:
  explicit TTestDatabase(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  ~TTestDatabase() { sqlite3_close(db_); }
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "sqlite3_exec failed";
      sqlite3_free(error);
      throw std::runtime_error(message + " in: " + sql);
    }
  }

  // Every row of a select, NULL read as "<NULL>" so it differs from "".
  TRows Query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    TRows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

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
    web::THttpRequest request;
    request.RemoteAddress = remoteAddress;
    for (const auto& field : fields) request.QueryFields().Add(field);
    web::THttpReply reply;
    reply.ContentType.clear();  // so a test sees that the handler sets it
    web::TStrings params;
    const web::TSessionBinding binding(&app_);
    EXPECT_TRUE(handler.DoExecute(request, reply, "", app_, params));
    if (auto step = std::move(reply.CostlyStep)) {
      reply.CostlyStep = nullptr;
      step(reply);
    }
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
    std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-handlers-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    databasePath_ = (folder_ / "Mydata.db3").string();
    database_ = std::make_unique<TTestDatabase>(databasePath_);
  }

  void TearDown() override {
    sessions_.clear();
    database_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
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
  std::filesystem::path folder_;
  std::string databasePath_;
  std::unique_ptr<TTestDatabase> database_;
  std::vector<std::unique_ptr<TTestSession>> sessions_;
};

}  // namespace vintrel::testing
