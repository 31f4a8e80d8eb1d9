/*
 * Tests TFDQuery on top of TFDConnection: navigation, empty results, error texts, switching and
 * running SQL, bound parameters, checks on the statement text and the text form of values. Each
 * test gets a new file whose Manage table holds alice, bob and carol, with carol's password NULL,
 * and a query named FDQuery1 whose name appears in its errors. Column walks a result from First
 * until Eof to compare whole columns.
 */
#include "db/FDQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/FDConnection.h"
#include "db/FDException.h"
#include "unit/db/ErrorText.h"
#include "support/TempFolder.h"

namespace vintrel::db {
namespace {

using vintrel::testing::FDErrorOf;

class FDQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.Params() = {"DriverID=SQLite", "Database=" + folder.File("test.db3")};
    connection.ExecSQL("create table Manage(username text, password text)");
    connection.ExecSQL("insert into Manage values('alice','one'),('bob','two'),('carol',NULL)");
  }

  // Eof turns true only when Next is called on the last row, so the loop reads that row before it
  // stops.
  std::vector<std::string> Column(TFDQuery& q, const std::string& name) {
    std::vector<std::string> values;
    for (q.First(); !q.Eof(); q.Next()) values.push_back(q.FieldByName(name).AsString());
    return values;
  }

  vintrel::testing::TTempFolder folder;
  TFDConnection connection;
  // Declared after connection, so the connection is already built when the query is built from it.
  TFDQuery query{"FDQuery1", connection};
};

TEST_F(FDQueryTest, OpenNavigatesWholeResultInOrder) {
  query.Open("select*from Manage");
  ASSERT_TRUE(query.Active());
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_FALSE(query.IsEmpty());
  ASSERT_EQ(query.FieldCount(), 2u);
  EXPECT_EQ(query.Fields(0).DisplayName(), "username");
  EXPECT_EQ(query.Fields(1).DisplayName(), "password");
  EXPECT_EQ(query.Fields(0).AsString(), "alice");  // first row current

  query.Next();
  EXPECT_EQ(query.Fields(0).AsString(), "bob");
  EXPECT_FALSE(query.Eof());
  query.Last();
  EXPECT_EQ(query.Fields(0).AsString(), "carol");
  EXPECT_TRUE(query.Fields(1).IsNull());
  EXPECT_EQ(query.Fields(1).AsString(), "");
  query.Next();  // stays on the last row
  EXPECT_EQ(query.Fields(0).AsString(), "carol");
  EXPECT_TRUE(query.Eof());

  // Field lookup by name ignores case.
  EXPECT_EQ(Column(query, "USERNAME"), (std::vector<std::string>{"alice", "bob", "carol"}));
}

// An empty result is still Active and starts at Eof. Next and Last change nothing, and each column
// stays known by name and reads as "".
TEST_F(FDQueryTest, EmptyResultReadsEveryColumnAsEmptyText) {
  query.Open("select*from Manage where username = ?", {std::string("nobody")});
  EXPECT_TRUE(query.Active());
  EXPECT_TRUE(query.IsEmpty());
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
  query.Next();
  query.Last();
  EXPECT_EQ(query.FieldByName("username").AsString(), "");
  EXPECT_EQ(query.Fields(1).AsString(), "");
  EXPECT_EQ(query.Fields(1).DisplayName(), "password");
}

TEST_F(FDQueryTest, ErrorTextsNameTheQuery) {
  query.Open("select*from Manage");
  EXPECT_EQ(FDErrorOf([&] { query.FieldByName("nosuch"); }), "FDQuery1: Field 'nosuch' not found");
  // An index out of range gives an error without the query's name, unlike a missing field name.
  EXPECT_EQ(FDErrorOf([&] { query.Fields(2); }), "List index out of bounds (2)");
  // ExecSQL is refused while a result is open.
  EXPECT_EQ(FDErrorOf([&] { query.ExecSQL(); }), "FDQuery1: Cannot perform this operation on an open dataset");
  EXPECT_TRUE(query.Active()) << "a refused ExecSQL leaves the result open";
  EXPECT_EQ(query.Fields(0).AsString(), "alice");

  TFDQuery other("Other", connection);
  // A query that was never opened has no fields, so any name is not found.
  EXPECT_EQ(FDErrorOf([&] { other.FieldByName("username"); }), "Other: Field 'username' not found");
  EXPECT_EQ(FDErrorOf([&] { other.Open("select*from Missing"); }), "no such table: Missing");
  EXPECT_FALSE(other.Active());
  // A failed Open still keeps its SQL text.
  EXPECT_EQ(other.SQL(), "select*from Missing");
}

TEST_F(FDQueryTest, AssigningSqlClosesResultAndExecSqlRunsIt) {
  query.Open("select*from Manage");
  // SetSQL closes the open result and stores the arguments, which ExecSQL then uses to delete bob.
  query.SetSQL("delete from Manage where username = ?", {std::string("bob")});
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.FieldCount(), 0u);
  query.ExecSQL();
  EXPECT_EQ(query.SQL(), "delete from Manage where username = ?");

  query.Open("select*from Manage");
  EXPECT_EQ(Column(query, "username"), (std::vector<std::string>{"alice", "carol"}));
}

TEST_F(FDQueryTest, OpenDiscardsEarlierResult) {
  query.Open("select*from Manage");
  query.Last();
  // The new Open replaces both the columns and the position: Last on the old result does not carry
  // over, so Eof is false.
  query.Open("select username, 42 as answer from Manage where username = 'bob'");
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldCount(), 2u);
  EXPECT_EQ(query.Fields(0).AsString(), "bob");
  EXPECT_EQ(query.FieldByName("Answer").AsString(), "42");
  EXPECT_FALSE(query.Eof());
}

TEST_F(FDQueryTest, ConnectionExecSqlLeavesOpenResultAsItWas) {
  query.Open("select*from Manage");
  query.Next();
  // The open result is not refreshed: it still counts 3 rows and stays on bob, so its rows were
  // read when Open ran.
  connection.ExecSQL("insert into Manage values('dave','four')");
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(query.SQL(), "select*from Manage");
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_EQ(query.Fields(0).AsString(), "bob");
}

TEST_F(FDQueryTest, BoundValuesStayData) {
  // A value shaped like SQL, a column name or a quote is compared as text.
  for (const std::string value : {"x\" or \"1\"=\"1", "username", "' or 1=1 --", "a\"; drop table Manage; --"}) {
    query.Open("select*from Manage where username = ?", {value});
    EXPECT_TRUE(query.IsEmpty()) << value;
  }
  // std::monostate binds NULL, so "password is null" below reads 1.
  connection.ExecSQL("insert into Manage values(?, ?)", {std::string("q\"uote"), std::monostate{}});
  query.Open("select password is null, username from Manage where username like ?", {std::string("q\"%")});
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.Fields(0).AsString(), "1");
  EXPECT_EQ(query.Fields(1).AsString(), "q\"uote");
}

TEST_F(FDQueryTest, RefusesStatementTextThatIsNotExactlyOneStatement) {
  // Text with a second statement is refused by both the query and the connection, each error with
  // its own prefix.
  EXPECT_EQ(FDErrorOf([&] { query.Open("select*from Manage; delete from Manage"); }),
            "FDQuery1: The statement text holds more than one statement");
  EXPECT_EQ(FDErrorOf([&] { connection.ExecSQL("delete from Manage; select 1"); }),
            "sqlcon: The statement text holds more than one statement");
  EXPECT_EQ(FDErrorOf([&] { query.Open("   "); }), "FDQuery1: The statement text is empty");
  EXPECT_EQ(FDErrorOf([&] { query.Open("select ?", {}); }),
            "FDQuery1: The statement takes 1 parameter(s), but 0 were given");
  EXPECT_EQ(FDErrorOf([&] { query.Open("delete from Manage"); }),
            "FDQuery1: The statement returns no result set; use ExecSQL");

  // Trailing semicolons, blanks and comments are not a second statement.
  query.Open("select*from Manage ; -- all of them\n ;");
  // The delete in the refused text never ran, so all 3 rows are still there.
  EXPECT_EQ(query.RecordCount(), 3) << "no refused statement changed anything";
}

TEST_F(FDQueryTest, DoubleQuotedTokensThatNameNoColumnAreText) {
  // "bob" and "one" name no column, so SQLite reads them as strings; alice matches on her password
  // and bob on his name.
  query.Open("select*from Manage where username=\"bob\" or password=\"one\"");
  EXPECT_EQ(Column(query, "username"), (std::vector<std::string>{"alice", "bob"}));
}

TEST_F(FDQueryTest, ValuesKeepTheirKindInTextForm) {
  // Integers come back exact, down to the lowest 64-bit value. 2.5 stays 2.5, UTF-8 text is kept,
  // a blob reads as uppercase hex and NULL reads as "".
  query.Open("select 7, -9223372036854775808, 2.5, 'grüße', x'00FF1A', NULL");
  const std::vector<std::string> expected = {"7", "-9223372036854775808", "2.5", "grüße", "00FF1A", ""};
  ASSERT_EQ(query.FieldCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(query.Fields(i).AsString(), expected[i]) << i;
}

}  // namespace
}  // namespace vintrel::db
