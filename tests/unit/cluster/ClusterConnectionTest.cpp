// The client against a real node of the engine (one node, its own cluster,
// started in this program): values of every type, column names, results of
// many batches, explicit transactions beside a second writer, SQLite's
// errors, and the statements the client routes or refuses itself.
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/ClusterClient.h"
#include "support/DqliteTestNodes.h"

namespace vintrel::cluster {
namespace {

using EKind = EClusterError::EKind;

class ClusterConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cluster_ = new vintrel::testing::TDqliteCluster(1); }
  static void TearDownTestSuite() {
    delete cluster_;
    cluster_ = nullptr;
  }

  // A connection to a database of this test's own.
  std::unique_ptr<TClusterConnection> Connect() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return TClusterConnection::Connect(cluster_->Addresses(), std::string(test->name()) + ".db");
  }

  static EClusterError ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const EClusterError& error) {
      return error;
    }
    ADD_FAILURE() << "no error";
    return EClusterError(EKind::Protocol, -1, "");
  }

  static vintrel::testing::TDqliteCluster* cluster_;
};

vintrel::testing::TDqliteCluster* ClusterConnectionTest::cluster_ = nullptr;

TEST_F(ClusterConnectionTest, ValuesOfEveryTypeComeBackAsStored) {
  auto connection = Connect();
  connection->Exec("create table v(n integer primary key, x)", {});
  const std::vector<TWireValue> values = {
      TWireValue::Integer(0),
      TWireValue::Integer(-1),
      TWireValue::Integer(std::numeric_limits<std::int64_t>::min()),
      TWireValue::Integer(std::numeric_limits<std::int64_t>::max()),
      TWireValue::Float(1e-7),
      TWireValue::Float(0.1),
      TWireValue::Float(-0.0),
      TWireValue::Float(1.7976931348623157e308),
      TWireValue::Float(4.9e-324),
      TWireValue::Text("中文 text"),
      TWireValue::Text(""),
      TWireValue::Blob(std::string("\0\1\xff\0", 4)),
      TWireValue::Blob(""),
      TWireValue::Null(),
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TExecResult result =
        connection->Exec("insert into v values(?, ?)", {TWireValue::Integer(static_cast<std::int64_t>(i)), values[i]});
    EXPECT_EQ(result.rowsAffected, 1);
    EXPECT_EQ(result.lastInsertId, static_cast<std::int64_t>(i));
  }
  const TWireRows rows = connection->Query("select x, typeof(x) from v order by n", {});
  ASSERT_EQ(rows.rowCount, values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const TWireValue& back = rows.cells[2 * i];
    ASSERT_EQ(back.type, values[i].type);
    EXPECT_EQ(back.integer, values[i].integer);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back.real), std::bit_cast<std::uint64_t>(values[i].real));
    EXPECT_EQ(back.bytes, values[i].bytes);
  }
  EXPECT_EQ(rows.cells[2 * 12 + 1].bytes, "blob");  // an empty blob stays a blob

  // The wire's text ends at its first NUL: the engine sends a stored text
  // with one cut short (SQLite's length() stops there too), and the client
  // refuses to send one.
  const TWireRows cut = connection->Query("select cast(x'41004200' as text)", {});
  EXPECT_EQ(cut.cells.at(0).bytes, "A");
  EXPECT_EQ(ErrorOf([&] { connection->Exec("insert into v values(99, ?)", {TWireValue::Text({"a\0b", 3})}); }).Kind(),
            EKind::Sql);
}

TEST_F(ClusterConnectionTest, DateAndBooleanColumnsComeBackAsStored) {
  // The engine types the values of columns declared DATETIME, DATE,
  // TIMESTAMP or BOOLEAN with its own codes; they arrive as SQLite holds
  // them, but for a NULL in a BOOLEAN column, which the engine sends as 0.
  auto connection = Connect();
  connection->Exec("create table d(t datetime, o boolean)", {});
  connection->Exec("insert into d values(null, null), (1700000000, 7), ('2024-01-02 03:04:05', 0)", {});
  const TWireRows rows = connection->Query("select * from d", {});
  ASSERT_EQ(rows.rowCount, 3u);
  EXPECT_EQ(rows.cells[0].type, TWireValue::EType::Null);
  EXPECT_EQ(rows.cells[1].type, TWireValue::EType::Integer);
  EXPECT_EQ(rows.cells[1].integer, 0);
  EXPECT_EQ(rows.cells[2].integer, 1700000000);
  EXPECT_EQ(rows.cells[3].integer, 7);
  EXPECT_EQ(rows.cells[4].bytes, "2024-01-02 03:04:05");
  EXPECT_EQ(rows.cells[5].type, TWireValue::EType::Integer);
}

TEST_F(ClusterConnectionTest, ColumnNamesAreSQLitesOwn) {
  auto connection = Connect();
  connection->Exec("create table product(codeID text, p_tid text, \"p name\" text, num1)", {});
  connection->Exec("insert into product values(\"C001\", 'A1', 'Apple', 2.5)", {});
  EXPECT_EQ(connection->Query("select*from product", {}).columns,
            (std::vector<std::string>{"codeID", "p_tid", "p name", "num1"}));
  // Double-quoted text that names no column is a string (as the server's
  // own statements need), and an expression's name is its text.
  const TWireRows rows = connection->Query("select num1+1, count(*), codeID AS \"Code ID\", \"abc\" from product", {});
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"num1+1", "count(*)", "Code ID", "\"abc\""}));
  EXPECT_EQ(rows.cells.at(3).bytes, "abc");
  const TWireRows none = connection->Query("select * from product where 0", {});
  EXPECT_EQ(none.rowCount, 0u);
  EXPECT_EQ(none.columns.size(), 4u);
}

TEST_F(ClusterConnectionTest, ResultsOfManyBatchesComeWhole) {
  auto connection = Connect();
  connection->Exec("create table big(n integer, s text)", {});
  // A WITH ... INSERT goes as a query first, which the engine refuses
  // unrun for having no columns; the client then runs it as a change.
  connection->Exec(
      "with recursive c(n) as (select 1 union all select n + 1 from c where n < 10000) "
      "insert into big select n, printf('row %05d', n) from c",
      {});
  const TWireRows rows = connection->Query("select * from big order by n", {});
  ASSERT_EQ(rows.rowCount, 10000u);
  ASSERT_EQ(rows.cells.size(), 20000u);
  for (std::size_t i = 0; i < rows.rowCount; ++i) {
    ASSERT_EQ(rows.cells[2 * i].integer, static_cast<std::int64_t>(i + 1));
  }
  EXPECT_EQ(rows.cells.back().bytes, "row 10000");

  const std::string large(3 * 1024 * 1024, 'x');
  connection->Exec("insert into big values(0, ?)", {TWireValue::Text(large)});
  const TWireRows one = connection->Query("select s, length(s) from big where n = 0", {});
  EXPECT_EQ(one.cells.at(0).bytes, large);
  EXPECT_EQ(one.cells.at(1).integer, static_cast<std::int64_t>(large.size()));
}

TEST_F(ClusterConnectionTest, AnExplicitTransactionStaysOnItsConnection) {
  auto writer = Connect();
  auto other = Connect();
  writer->Exec("create table t(a)", {});
  const auto count = [](TClusterConnection& connection) {
    return connection.Query("select count(*) from t", {}).cells.at(0).integer;
  };

  writer->Exec("begin", {});
  EXPECT_TRUE(writer->InTransaction());
  writer->Exec("insert into t values(1)", {});
  EXPECT_EQ(count(*writer), 1);
  EXPECT_EQ(count(*other), 0);
  const EClusterError busy = ErrorOf([&] { other->Exec("insert into t values(2)", {}); });
  EXPECT_EQ(busy.Kind(), EKind::Busy);
  EXPECT_EQ(busy.Code(), 5);
  EXPECT_STREQ(busy.what(), "database is locked");
  EXPECT_FALSE(other->Broken());
  writer->Exec("rollback", {});
  EXPECT_FALSE(writer->InTransaction());
  EXPECT_EQ(count(*writer), 0);

  writer->Exec("BEGIN IMMEDIATE", {});
  writer->Exec("insert into t values(3)", {});
  EXPECT_EQ(ErrorOf([&] { other->Exec("begin immediate", {}); }).Kind(), EKind::Busy);
  writer->Exec("commit", {});
  EXPECT_EQ(count(*other), 1);
  other->Exec("insert into t values(4)", {});
  EXPECT_EQ(count(*writer), 2);
}

TEST_F(ClusterConnectionTest, SqlErrorsCarrySQLitesCodeAndText) {
  auto connection = Connect();
  connection->Exec("create table u(x primary key, y not null)", {});
  connection->Exec("insert into u values(1, 1)", {});
  struct TCase {
    const char* sql;
    int code;
    const char* message;
  };
  const TCase cases[] = {
      {"select * from nope", 1, "no such table: nope"},
      {"insert into nope values(1)", 1, "no such table: nope"},
      {"insert into u values(1, 2)", 1555, "UNIQUE constraint failed: u.x"},
      {"insert into u values(2, null)", 1299, "NOT NULL constraint failed: u.y"},
      {"selec 1", 1, "near \"selec\": syntax error"},
      {"commit", 1, "cannot commit - no transaction is active"},
  };
  for (const TCase& c : cases) {
    const EClusterError error = ErrorOf([&] { connection->Exec(c.sql, {}); });
    EXPECT_EQ(error.Kind(), EKind::Sql) << c.sql;
    EXPECT_EQ(error.Code(), c.code) << c.sql;
    EXPECT_STREQ(error.what(), c.message) << c.sql;
  }
  EXPECT_FALSE(connection->Broken());
  EXPECT_EQ(connection->Query("select count(*) from u", {}).cells.at(0).integer, 1);
}

TEST_F(ClusterConnectionTest, ExecAndQueryTakeEitherKindOfStatement) {
  auto connection = Connect();
  connection->ExecScript("create table m(x); insert into m values(1); insert into m values(2);");
  // Exec of a select drops its rows; Query of a change runs it and answers
  // no columns.
  EXPECT_EQ(connection->Exec("select * from m", {}).rowsAffected, 0);
  const TWireRows changed = connection->Query("insert into m values(?)", {TWireValue::Integer(3)});
  EXPECT_TRUE(changed.columns.empty());
  EXPECT_EQ(changed.rowCount, 0u);
  EXPECT_EQ(connection->Query("select sum(x) from m", {}).cells.at(0).integer, 6);
  EXPECT_EQ(connection->Query("pragma table_info(m)", {}).rowCount, 1u);
  connection->Exec("pragma foreign_keys = on", {});
  EXPECT_EQ(connection->Query("pragma foreign_keys", {}).cells.at(0).integer, 1);
}

TEST_F(ClusterConnectionTest, TextTheEngineCannotSurviveIsRefusedUnsent) {
  auto connection = Connect();
  connection->Exec("create table r(a)", {});
  const char* refused[] = {
      "insert into r values(1) returning a",
      "pragma journal_mode = delete",
      "pragma synchronous = full",
      "pragma wal_checkpoint",
  };
  for (const char* sql : refused) {
    const EClusterError error = ErrorOf([&] { connection->Exec(sql, {}); });
    EXPECT_EQ(error.Kind(), EKind::Sql) << sql;
    EXPECT_EQ(error.Code(), 21) << sql;
    EXPECT_EQ(ErrorOf([&] { connection->Query(sql, {}); }).Kind(), EKind::Sql) << sql;
  }
  EXPECT_EQ(ErrorOf([&] { connection->Query("select 1; select 2", {}); }).Kind(), EKind::Sql);
  // The node lives on and nothing was written.
  connection->Exec("insert into r values(2)", {});
  EXPECT_EQ(connection->Query("select count(*) from r", {}).cells.at(0).integer, 1);
}

TEST_F(ClusterConnectionTest, NoLeaderWhenNoNodeAnswersWithinTheWait) {
  cluster::TClusterAddresses nowhere;
  nowhere.nodes = {"127.0.0.1:1"};
  nowhere.leaderWait = std::chrono::milliseconds(200);
  const EClusterError error = ErrorOf([&] { TClusterConnection::Connect(nowhere, "x.db"); });
  EXPECT_EQ(error.Kind(), EKind::NoLeader);
  EXPECT_EQ(ErrorOf([&] { ClusterNodes(nowhere); }).Kind(), EKind::NoLeader);
}

}  // namespace
}  // namespace vintrel::cluster
