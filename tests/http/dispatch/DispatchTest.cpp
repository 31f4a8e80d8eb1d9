/*
 * Tests how requests are dispatched. Program documents such as Login.php match on their last path
 * segment in any letter case. A form body's fields win over the query string. Framework addresses
 * under "/$/" and static files answer without making a session. Paths that climb out of the web
 * root, or that use hidden folders, drive letters or backslashes, get an error page. The first
 * test gives its sessions an SQLite file whose Manage table is empty, so the sign-in answers "0"
 * instead of failing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "http/EngineServer.h"
#include "support/TempFolder.h"
#include "dispatch/reply/ErrorPages.h"

namespace vintrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;


// A database whose Manage table holds no account: Login.php answers "0".
std::filesystem::path MakeEmptyAccountDatabase(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "accounts.db3";
  sqlite3* db = nullptr;
  // EXPECT is used here because ASSERT cannot appear in a function that returns a value; a failure
  // still fails the test.
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "create table Manage(username text, password text)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  return file;
}

TEST(Dispatch, ProgramDocumentsMatchTheirLastSegmentInAnyCase) {
  // The folder is declared before the inner block, so the server that opens its database file is
  // destroyed first.
  const TTempFolder folder;
  {
    TTestServerOptions options;
    options.DatabaseFile = MakeEmptyAccountDatabase(folder.Path());
    TTestServer server(std::move(options));
    THttpTestClient browser = server.Client();
    browser.StartSession();

    struct TCase {
      const char* target;
      int status;
      const char* body;
    };
    // Only the last segment is compared, ignoring case. A trailing slash leaves an empty last
    // segment, and "Login.phpx" is another name, so both get 404.
    for (const TCase& row : {TCase{"/login.php", 200, "0"}, TCase{"/LOGIN.PHP", 200, "0"},
                             TCase{"/any/folder/Login.php", 200, "0"}, TCase{"/Login.php/", 404, nullptr},
                             TCase{"/Login.phpx", 404, nullptr}}) {
      SCOPED_TRACE(row.target);
      const THttpResponse reply = browser.Get(row.target);
      EXPECT_EQ(reply.Status, row.status);
      if (row.body != nullptr) {
        EXPECT_EQ(reply.Body, row.body);
      }
    }
  }
}

TEST(Dispatch, QueryFieldsTakeTheFormBodyFirst) {
  TEngineServer engine;
  THttpTestClient browser = engine.StartedBrowser();
  // The body's id=1 beats the query's id=2. The next request shows that the field name matches in
  // any case, that "+" decodes to a space and that %2B stays a plus sign.
  EXPECT_EQ(browser.Post("/Echo.php?id=2", "id=1").Body, "id=1");
  EXPECT_EQ(browser.Get("/Echo.php?ID=a%2Bb+c").Body, "id=a+b c");
  // The query is all of the target after "?", a raw "#" included.
  EXPECT_EQ(browser.Get("/Echo.php?x=1&id=C#sharp").Body, "id=C#sharp");
  // A form body is decoded in the charset that its Content-Type names.
  EXPECT_EQ(browser.Request("POST", "/Echo.php", {{"Content-Type", "application/x-www-form-urlencoded; charset=gbk"}},
                            "id=%D6%D0%CE%C4").Body,
            "id=中文");
  // A body that is not a form is not read for fields.
  EXPECT_EQ(browser.Request("POST", "/Echo.php?id=2", {{"Content-Type", "text/plain"}}, "id=1").Body, "id=2");
}

TEST(Dispatch, FrameworkAddressesWithoutSession) {
  TTestServer server;
  THttpTestClient client = server.Client();

  // No session is started here. The test ends by checking that no cookie was set and that the
  // server holds no session.
  const THttpResponse ping = client.Get("/$/ping");
  EXPECT_EQ(ping.Status, 200);
  EXPECT_EQ(ping.Body, "Pong");

  // HEAD is dispatched like GET but sends no body bytes.
  const THttpResponse head = client.Request("HEAD", "/$/ping");
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Header("Content-Length"), "4");
  EXPECT_EQ(head.Body, "");

  const THttpResponse icon = client.Get("/FAVICON.ICO");
  EXPECT_EQ(icon.Status, 200);
  EXPECT_EQ(icon.Header("Content-Type"), "image/x-ico");
  EXPECT_FALSE(icon.Body.empty());

  EXPECT_EQ(client.Get("/$/unknown.js").Status, 404);
  EXPECT_TRUE(client.Cookies().empty());
  EXPECT_EQ(server.Server().ActiveSessions(), 0u);
}

TEST(Dispatch, StaticFilesAreServedWithoutSession) {
  TTestServer server;
  server.WriteWebFile("js/app.js", "var a = 1;");
  THttpTestClient client = server.Client();

  const THttpResponse missing = client.Get("/app.js");
  EXPECT_EQ(missing.Status, 404);
  EXPECT_TRUE(missing.SetCookies().empty());

  const THttpResponse script = client.Get("/js/APP.JS");  // the file system decides the name's case
  EXPECT_EQ(script.Status, 404);

  const THttpResponse found = client.Get("/js/app.js");
  EXPECT_EQ(found.Status, 200);
  EXPECT_EQ(found.Body, "var a = 1;");
  EXPECT_EQ(found.Header("Content-Type"), "application/x-javascript; charset=UTF-8");
  EXPECT_NE(found.Header("Cache-Control"), "no-cache");
  EXPECT_TRUE(found.SetCookies().empty());
  const std::string lastModified = found.Header("Last-Modified");
  ASSERT_FALSE(lastModified.empty());

  // Sending the Last-Modified value back as If-Modified-Since gives a 304 with an empty body.
  const THttpResponse again = client.Get("/js/app.js", {{"If-Modified-Since", lastModified}});
  EXPECT_EQ(again.Status, 304);
  EXPECT_EQ(again.Body, "");
  EXPECT_FALSE(again.HasHeader("Content-Length")) << "a 304 carries no Content-Length";

  EXPECT_EQ(server.Server().ActiveSessions(), 0u);
}

TEST(Dispatch, PathsNeverLeaveTheWebRoot) {
  TTestServer server;
  server.WriteWebFile("public.txt", "public");
  server.WriteWebFile(".hidden/secret.txt", "SECRET");
  {
    std::ofstream outside(server.WebRoot().parent_path() / "secret.txt");
    outside << "SECRET";
  }
  THttpTestClient client = server.Client();
  const std::string illegal = dispatch::EscapeErrorText("URL contains illegal characters.");
  const std::string invalid = dispatch::EscapeErrorText("Invalid characters in URL.");

  struct TCase {
    const char* target;
    int status;
    std::string message;  // expected in the error page, or ""
  };
  const TCase cases[] = {
      {"/../secret.txt", 404, ""},  // a leading "/../" is cut off: the web root's own secret.txt
      {"/x/../../secret.txt", 500, illegal},
      {"/%2e%2e/%2e%2e/secret.txt", 500, illegal},
      {"/x/%2E%2E/%2e%2e/secret.txt", 500, illegal},
      {"/.hidden/secret.txt", 500, illegal},
      {"/c:/secret.txt", 500, illegal},
      {"/x\\..\\secret.txt", 500, invalid},
      {"/x%5C..%5Csecret.txt", 500, invalid},
  };
  // Each reply is checked for the text "SECRET", so neither the file outside the root nor the
  // hidden one may leak.
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.target);
    const THttpResponse reply = client.Get(row.target);
    EXPECT_EQ(reply.Status, row.status);
    EXPECT_THAT(reply.Body, Not(HasSubstr("SECRET")));
    if (!row.message.empty()) {
      EXPECT_THAT(reply.Body, HasSubstr(row.message));
    }
  }
  // A "." segment is accepted and resolves to the file in the root.
  EXPECT_EQ(client.Get("/./public.txt").Body, "public");
  EXPECT_EQ(server.Server().ActiveSessions(), 0u);
}

}  // namespace
}  // namespace vintrel::testing
