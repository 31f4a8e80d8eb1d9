#pragma once

// Shared set-up of the HTTP tests of the three documents: the in-process
// server on a database file with Manage, Tree and product, and browsers that
// have gone through the session start (and, on request, logged in).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/TestServer.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"
#include "dispatch/reply/ErrorPages.h"

namespace vintrel::testing {

using THttpRows = TRows;

class THandlerHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path databaseFile = folder_.File("Mydata.db3");
    db_ = std::make_unique<TTestDatabase>(databaseFile.string());
    Exec("create table Manage(username text, password text);"
         "insert into Manage values('admin','pa ss&wörd');"
         "create table Tree(id text, title text);"
         "create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer)");
    MakeServer();
  }

  // A fresh server on the same database, its settings changed by `adjust`.
  void MakeServer(std::function<void(dispatch::TServerSettings&)> adjust = {}) {
    server_.reset();
    TTestServerOptions options;
    options.DatabaseFile = DatabaseFile();
    options.AdjustSettings = std::move(adjust);
    server_ = std::make_unique<TTestServer>(options);
  }

  void TearDown() override {
    server_.reset();
    db_.reset();
  }

  void Exec(const std::string& sql) { db_->Exec(sql); }
  THttpRows Query(const std::string& sql) { return db_->Query(sql); }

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
  std::filesystem::path DatabaseFile() const { return folder_.Path() / "Mydata.db3"; }

  // Whether an error page shows the message (pages escape their text).
  static bool ShowsMessage(const THttpResponse& reply, std::string_view message) {
    return reply.Body.find(dispatch::EscapeErrorText(message)) != std::string::npos;
  }

 private:
  TTempFolder folder_;
  std::unique_ptr<TTestDatabase> db_;
  std::unique_ptr<TTestServer> server_;
};

}  // namespace vintrel::testing
