#pragma once

// Shared set-up of the HTTP tests of the three documents: the in-process
// server on a database file with Manage, Tree and product, and browsers that
// have gone through the session start (and, on request, logged in).

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/TestServer.h"
#include "dispatch/ErrorPages.h"

namespace vintrel::testing {

using THttpRows = std::vector<std::vector<std::string>>;

class THandlerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-handler-http-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const auto databaseFile = folder_ / "Mydata.db3";
    if (sqlite3_open(databaseFile.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open the test file");
    Exec("create table Manage(username text, password text);"
         "insert into Manage values('admin','pa ss&wörd');"
         "create table Tree(id text, title text);"
         "create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer)");
    TTestServerOptions options;
    options.DatabaseFile = databaseFile;
    server_ = std::make_unique<TTestServer>(options);
  }

  void TearDown() override {
    server_.reset();
    sqlite3_close(db_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "sqlite3_exec failed";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }

  THttpRows Query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    THttpRows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        rows.back().emplace_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
      }
    }
    sqlite3_finalize(statement);
    return rows;
  }

  // A browser inside a session, logged in unless loggedIn is false.
  THttpTestClient Browser(bool loggedIn = true) {
    THttpTestClient browser = server_->Client();
    browser.StartSession();
    if (loggedIn) {
      const THttpResponse reply = browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd");
      EXPECT_EQ(reply.Body, "1");
    }
    return browser;
  }

  TTestServer& Server() { return *server_; }
  std::filesystem::path DatabaseFile() const { return folder_ / "Mydata.db3"; }

  // Whether an error page shows the message (pages escape their text).
  static bool ShowsMessage(const THttpResponse& reply, std::string_view message) {
    return reply.Body.find(web::EscapeErrorText(message)) != std::string::npos;
  }

 private:
  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<TTestServer> server_;
};

}  // namespace vintrel::testing
