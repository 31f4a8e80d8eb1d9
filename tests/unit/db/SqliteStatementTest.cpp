#include "db/SqliteStatement.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "db/FDConnection.h"
#include "support/TempFolder.h"
#include "unit/db/ErrorText.h"

namespace vintrel::db {
namespace {

using vintrel::testing::FDErrorOf;

class SqliteStatementTest : public ::testing::Test {
 protected:
  void SetUp() override { connection_.Params() = {"Database=" + folder_.File("typed.db3")}; }

  vintrel::testing::TTempFolder folder_;
  TFDConnection connection_;
};

// Each value comes back with the type it was bound with; NULL reads as ""
// from the text calls, and a blob of no bytes stays a blob.
TEST_F(SqliteStatementTest, TypedValuesComeBackWithTheirTypes) {
  TSqliteStatement select(connection_.Handle(), "select ? as n, ? as i, ? as r, ? as t, ? as b, ? as e", "Probe");
  select.BindNull(1);
  select.BindInt64(2, -9007199254740993);
  select.BindDouble(3, 0.1);
  select.BindText(4, std::string_view("a\0b", 3));
  select.BindBlob(5, std::string_view("\x00\xff", 2));
  select.BindBlob(6, std::string_view());
  ASSERT_TRUE(select.Step());

  EXPECT_EQ(select.ColumnName(3), "t");
  EXPECT_TRUE(select.IsNull(0));
  EXPECT_EQ(select.ColumnText(0), "");
  EXPECT_EQ(select.ColumnBlob(0), "");
  EXPECT_EQ(select.ColumnType(1), EValueType::Integer);
  EXPECT_EQ(select.ColumnInt64(1), -9007199254740993);
  EXPECT_EQ(select.ColumnType(2), EValueType::Float);
  EXPECT_EQ(select.ColumnDouble(2), 0.1);
  EXPECT_EQ(select.ColumnType(3), EValueType::Text);
  EXPECT_EQ(select.ColumnText(3), std::string("a\0b", 3));
  EXPECT_EQ(select.ColumnValue(4).Type(), EValueType::Blob);
  EXPECT_EQ(select.ColumnValue(4).Bytes(), std::string_view("\x00\xff", 2));
  EXPECT_EQ(select.ColumnType(5), EValueType::Blob);
  EXPECT_EQ(select.ColumnBlob(5), "");
  EXPECT_FALSE(select.Step());
}

// A reset statement runs again with new values; a place that the statement
// lacks fails with SQLite's message.
TEST_F(SqliteStatementTest, AResetStatementRunsAgainAndABadPlaceFails) {
  connection_.ExecSQL("create table t(x)");
  TSqliteStatement insert(connection_.Handle(), "insert into t values(?)", "Probe");
  for (std::int64_t x : {1, 2}) {
    insert.Reset();
    insert.BindInt64(1, x);
    insert.RunToEnd();
  }
  insert.Reset();
  EXPECT_EQ(FDErrorOf([&] { insert.BindInt64(2, 0); }), "column index out of range");

  TSqliteStatement sum(connection_.Handle(), "select sum(x) from t", "Probe");
  ASSERT_TRUE(sum.Step());
  EXPECT_EQ(sum.ColumnInt64(0), 3);
}

}  // namespace
}  // namespace vintrel::db
