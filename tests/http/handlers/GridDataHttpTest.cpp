/*
 * Tests the GridData.php handler over HTTP against the fixture's product table. Each test seeds
 * rows with Exec, sends requests through a signed-in Browser() session, and checks the file with
 * Query. The tests cover four things. Page queries must be answered byte for byte as CRLF-indented
 * JSON, and gzip is used when the client accepts it. Inserts, updates and deletes answer kDone.
 * Bad input and a locked database give 500 error pages and leave the rows unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "http/handlers/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

constexpr char kDone[] = "\xE5\xAE\x8C\xE6\x88\x90\xEF\xBC\x81";  // 完成！

class GridDataHttpTest : public THandlerHttpTest {};

TEST_F(GridDataHttpTest, PageQueryByteForByte) {
  Exec("insert into product values('C001','A1001','Apple',2.5,10),('C002','A1001','Pear \"Nashi\"',NULL,3),"
       "('C003','B1','x',1,1)");
  THttpTestClient browser = Browser();
  const THttpResponse page = browser.Get("/GridData.php?Action=Q_ID&id=A1001&page=1&rows=10");
  EXPECT_EQ(page.Status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=UTF-8");
  // Only C001 and C002 match, because C003 has another p_tid, so total is 2. Numbers come back as
  // JSON strings, the NULL num1 as an empty string, and the quotes in the name are
  // backslash-escaped.
  EXPECT_EQ(page.Body,
            "{\"total\":2,\"rows\":[\r\n"
            "    {\r\n"
            "        \"codeID\":\"C001\",\r\n"
            "        \"p_tid\":\"A1001\",\r\n"
            "        \"p_name\":\"Apple\",\r\n"
            "        \"num1\":\"2.5\",\r\n"
            "        \"num2\":\"10\"\r\n"
            "    },\r\n"
            "    {\r\n"
            "        \"codeID\":\"C002\",\r\n"
            "        \"p_tid\":\"A1001\",\r\n"
            "        \"p_name\":\"Pear \\\"Nashi\\\"\",\r\n"
            "        \"num1\":\"\",\r\n"
            "        \"num2\":\"3\"\r\n"
            "    }]}");
  // Pages of every row, or of many, are built on other threads: the same bytes.
  for (const char* rows : {"-1", "1001"}) {
    // Both row counts must yield exactly the body of the ten-row page above.
    EXPECT_EQ(browser.Get(std::string("/GridData.php?Action=Q_ID&id=A1001&page=1&rows=") + rows).Body, page.Body) << rows;
  }
  // The lower-case filters c00 and pe still find exactly one row (C002, Pear), so matching is
  // expected to ignore case. Only the first 20 bytes are compared.
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_DN&id=c00&p_name=pe").Body.substr(0, 20), "{\"total\":1,\"rows\":[\r");
  // When no row matches, rows is null rather than an empty array.
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=Z").Body, R"({"total":0,"rows":null})");
}

TEST_F(GridDataHttpTest, LargePagesAreCompressedWhenAccepted) {
  for (int i = 0; i < 50; ++i) Exec("insert into product values('C" + std::to_string(i) + "','A1','name',1.5,2)");
  THttpTestClient browser = Browser();
  // id=A finds all 50 rows whose p_tid is A1, and rows=50 puts them on one page.
  const std::string target = "/GridData.php?Action=Q_ID&id=A&rows=50";
  const THttpResponse plain = browser.Get(target);
  const THttpResponse compressed = browser.Get(target, {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(compressed.Header("Content-Encoding"), "gzip");
  // The gzip body must inflate to exactly the plain answer.
  EXPECT_EQ(Inflate(compressed.Body), plain.Body);
  EXPECT_EQ(plain.Body.substr(0, 21), "{\"total\":50,\"rows\":[\r");
}

TEST_F(GridDataHttpTest, ChangesAnswerDoneAsUtf8) {
  THttpTestClient browser = Browser();
  // The form body encodes the action as insert+into, and the name travels as percent-encoded UTF-8
  // inside the comma list.
  const THttpResponse inserted =
      browser.Post("/GridData.php", "Action=insert+into&Rowdata=C001%2CA1001%2C%E8%8B%B9%E6%9E%9C%2C2.5%2C10");
  EXPECT_EQ(inserted.Status, 200);
  EXPECT_EQ(inserted.Body, kDone);
  EXPECT_EQ(inserted.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(browser.Get("/GridData.php?Action=update&id=C001&Rowdata=C001,A1002,Pear,3,4").Body, kDone);
  // num1 reads back as 3.0 because the column stores a real, while num2 stays 4.
  EXPECT_EQ(Query("select * from product"), (THttpRows{{"C001", "A1002", "Pear", "3.0", "4"}}));
  EXPECT_EQ(browser.Get("/GridData.php?Action=delete&id=C001").Body, kDone);
  EXPECT_EQ(Query("select count(*) from product"), (THttpRows{{"0"}}));
}

TEST_F(GridDataHttpTest, BadRequestsAreErrorRepliesAndChangeNothing) {
  Exec("insert into product values('C001','A1','x',1,2)");
  THttpTestClient browser = Browser();
  struct TCase {
    std::string target, message;
  };
  // Decoded, %3B makes rows equal to 1;delete, which is refused as an integer before any delete
  // runs. Six Rowdata fields overrun the list, and action names are case-sensitive.
  const TCase cases[] = {
      {"/GridData.php?page=abc", "'abc' is not a valid integer value"},
      {"/GridData.php?Action=delete&id=C001&rows=1%3Bdelete", "is not a valid integer value"},
      {"/GridData.php?Action=update&id=C001&Rowdata=a,b,c,1,2,3", "List index out of bounds (5)"},
      {"/GridData.php?Action=update&id=C001&Rowdata=a,b,c,1,x", "'x' is not a valid number"},
      {"/GridData.php?Action=Delete&id=C001", "Unknown action: Delete"},
  };
  for (const auto& c : cases) {
    const THttpResponse reply = browser.Get(c.target);
    EXPECT_EQ(reply.Status, 500) << c.target;
    EXPECT_TRUE(ShowsMessage(reply, c.message)) << c.target << "\n" << reply.Body;
  }
  // After all five refusals, the single seeded row is untouched.
  EXPECT_EQ(Query("select * from product"), (THttpRows{{"C001", "A1", "x", "1.0", "2"}}));
}

TEST_F(GridDataHttpTest, LockedDatabaseFailsAtOnce) {
  Exec("insert into product values('C001','A1','x',1,2)");
  THttpTestClient browser = Browser();
  // The fixture's own connection holds an exclusive lock, so the handler's delete must fail at
  // once instead of waiting.
  Exec("begin exclusive");
  const THttpResponse reply = browser.Get("/GridData.php?Action=delete&id=C001");
  // The rollback comes before the checks so that the later Query can read the table.
  Exec("rollback");
  EXPECT_EQ(reply.Status, 500);
  EXPECT_TRUE(ShowsMessage(reply, "database is locked")) << reply.Body;
  EXPECT_EQ(Query("select count(*) from product"), (THttpRows{{"1"}}));
}

}  // namespace
}  // namespace vintrel::testing
