/*
 * Tests TFDConnection against real SQLite files in a temporary folder. The areas covered are
 * opening on first use with fixed settings, how the Database path is read, error texts, lock
 * behaviour, reuse of prepared statements and the names GetFieldNames returns. TRawConnection is a
 * separate engine handle on the same file, standing for another session that takes locks or
 * writes. FirstValue reads single values through a throwaway TFDQuery.
 */
#include "db/FDConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/FDQuery.h"
#include "unit/db/ErrorText.h"
#include "support/TempFolder.h"

namespace vintrel::db {
namespace {

using vintrel::testing::FDErrorOf;
using vintrel::testing::TTempFolder;

// A second, raw engine connection, as another process or session would hold.
struct TRawConnection {
  // Opens its own handle on the file, apart from TFDConnection's, so the locks it takes count as
  // another session's.
  explicit TRawConnection(const std::string& path) { sqlite3_open(path.c_str(), &db); }
  ~TRawConnection() { sqlite3_close(db); }
  // Returns SQLite's result code, with SQLITE_OK on success; with no callback, any result rows are
  // dropped.
  int Exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  sqlite3* db = nullptr;
};

// Builds a new query named Probe on each call and returns the first column of the first row as
// text.
std::string FirstValue(TFDConnection& connection, const std::string& sql) {
  TFDQuery query("Probe", connection);
  query.Open(sql);
  return query.Fields(0).AsString();
}

// Filling in Params neither connects nor creates the file; the first statement does both.
TEST(FDConnectionTest, OpensLazilyWithItsSettings) {
  TTempFolder folder;
  TFDConnection connection;
  connection.Params() = {"StringFormat=Unicode", "Database=" + folder.File("lazy.db3")};
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(std::filesystem::exists(folder.File("lazy.db3")));

  // Once connected, these settings are in force: a cache of 10000 pages, normal locking, FULL
  // sync, a delete journal and foreign keys on.
  EXPECT_EQ(FirstValue(connection, "PRAGMA cache_size"), "10000");
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(FirstValue(connection, "PRAGMA locking_mode"), "normal");
  EXPECT_EQ(FirstValue(connection, "PRAGMA synchronous"), "2");  // FULL
  EXPECT_EQ(FirstValue(connection, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(FirstValue(connection, "PRAGMA foreign_keys"), "1");
  EXPECT_TRUE(std::filesystem::exists(folder.File("lazy.db3")));

  connection.Close();
  EXPECT_FALSE(connection.Connected());
}

TEST(FDConnectionTest, BackslashInDatabaseNameSeparatesFolders) {
  TTempFolder folder;
  std::filesystem::create_directory(folder.Path() / "DataBase");
  TFDConnection connection;
  // Backslashes in the Database value act as folder separators, so the file lands in the DataBase
  // subfolder.
  connection.Params() = {"Database=" + folder.Path().string() + "\\DataBase\\Mydata.db3"};
  connection.ExecSQL("create table t(x)");
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "DataBase" / "Mydata.db3"));
}

TEST(FDConnectionTest, MissingFolderFailsUntilItExists) {
  TTempFolder folder;
  TFDConnection connection;
  connection.Params() = {"Database=" + folder.File("DataBase") + "\\Mydata.db3"};
  TFDQuery query("FDQuery1", connection);
  // Two attempts show that a failed open leaves the connection unconnected, so each later use
  // tries to open again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(FDErrorOf([&] { query.Open("select*from Manage"); }), "unable to open database file");
    EXPECT_FALSE(connection.Connected());
  }

  std::filesystem::create_directory(folder.Path() / "DataBase");
  // Once the folder and table exist, the same query object succeeds without any reset.
  TRawConnection setup(folder.File("DataBase/Mydata.db3"));
  ASSERT_EQ(setup.Exec("create table Manage(username, password); insert into Manage values('admin','pw')"), SQLITE_OK);

  query.Open("select*from Manage");
  EXPECT_EQ(query.FieldByName("username").AsString(), "admin");
}

TEST(FDConnectionTest, MissingFileIsCreatedEmpty) {
  TTempFolder folder;
  TFDConnection connection;
  connection.Params() = {"Database=" + folder.File("Mydata.db3")};
  TFDQuery query("FDQuery1", connection);
  // The folder exists, so SQLite creates an empty file and the connection opens; the error then
  // comes from the missing table.
  EXPECT_EQ(FDErrorOf([&] { query.Open("select*from Manage"); }), "no such table: Manage");
  EXPECT_TRUE(connection.Connected());
  EXPECT_TRUE(std::filesystem::exists(folder.File("Mydata.db3")));
}

TEST(FDConnectionTest, MissingDatabaseParameterIsAClearError) {
  TFDConnection connection;
  connection.Params() = {"DriverID=SQLite"};
  // Errors raised by the connection itself carry the prefix sqlcon:.
  EXPECT_EQ(FDErrorOf([&] { connection.ExecSQL("select 1"); }), "sqlcon: The Database parameter is not set");
}

TEST(FDConnectionTest, WriteLockedByAnotherConnectionFailsAtOnceAndChangesNothing) {
  TTempFolder folder;
  const std::string path = folder.File("locked.db3");
  TFDConnection connection;
  connection.Params() = {"Database=" + path};
  connection.ExecSQL("create table Tree(id text, text text)");
  connection.ExecSQL("insert into Tree values('A10','Fruit')");

  TRawConnection other(path);
  // BEGIN IMMEDIATE holds the file's write lock in the other session, so writes through both the
  // query and the connection fail with "database is locked".
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  TFDQuery query("FDQuery1", connection);
  query.SetSQL("insert into Tree values('A11','Bread')");
  EXPECT_EQ(FDErrorOf([&] { query.ExecSQL(); }), "database is locked");
  EXPECT_EQ(FDErrorOf([&] { connection.ExecSQL("delete from Tree"); }), "database is locked");
  ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);

  // After the rollback, only the first row is there, so neither refused write took effect.
  query.Open("select*from Tree");
  EXPECT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.Fields(0).AsString(), "A10");
}

TEST(FDConnectionTest, OpenLeavesNoReadLockBehind) {
  TTempFolder folder;
  const std::string path = folder.File("reader.db3");
  TFDConnection connection;
  connection.Params() = {"Database=" + path};
  connection.ExecSQL("create table t(x)");
  connection.ExecSQL("insert into t values(1),(2),(3)");

  TFDQuery query("FDQuery1", connection);
  query.Open("select*from t");
  ASSERT_TRUE(query.Active());
  TRawConnection writer(path);
  // While the query stays Active, another connection can still write. That shows Open keeps no
  // read lock on the file, since SQLite would refuse the write while a read was pending.
  EXPECT_EQ(writer.Exec("insert into t values(4)"), SQLITE_OK) << sqlite3_errmsg(writer.db);
}

// Statements are kept for reuse by their text; a reused one must behave
// like a fresh one: no lock left behind, no values from its last run, and
// usable again after it failed on a locked file.
TEST(FDConnectionTest, ReusedStatementsKeepNoLockAndNoOldValues) {
  TTempFolder folder;
  const std::string path = folder.File("reuse.db3");
  TFDConnection connection;
  connection.Params() = {"Database=" + path};
  connection.ExecSQL("create table t(x)");
  TFDQuery query("FDQuery1", connection);
  // Each pass inserts i and counts the rows up to i; for i = 2 that is rows 1 and 2, so "2". The
  // other writer's insert and delete of 100 prove no lock was left, and leave the counts
  // unchanged.
  for (int i = 1; i <= 3; ++i) {
    connection.ExecSQL("insert into t values(?)", {std::int64_t{i}});
    query.Open("select count(*) from t where x <= ?", {std::int64_t{i}});
    EXPECT_EQ(query.Fields(0).AsString(), std::to_string(i));
    TRawConnection writer(path);
    EXPECT_EQ(writer.Exec("insert into t values(100)"), SQLITE_OK) << sqlite3_errmsg(writer.db);
    EXPECT_EQ(writer.Exec("delete from t where x = 100"), SQLITE_OK) << sqlite3_errmsg(writer.db);
  }
  // The same text without arguments fails, so the value bound on the last pass was not kept.
  EXPECT_EQ(FDErrorOf([&] { query.Open("select count(*) from t where x <= ?"); }),
            "FDQuery1: The statement takes 1 parameter(s), but 0 were given");

  TRawConnection other(path);
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  EXPECT_EQ(FDErrorOf([&] { connection.ExecSQL("insert into t values(?)", {std::int64_t{4}}); }),
            "database is locked");
  ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
  // The insert that failed on the lock runs with the same text once the lock is gone.
  connection.ExecSQL("insert into t values(?)", {std::int64_t{4}});
  // Rows 1 to 4 are all at most 10, so the count is 4.
  query.Open("select count(*) from t where x <= ?", {std::int64_t{10}});
  EXPECT_EQ(query.Fields(0).AsString(), "4");
}

TEST(FDConnectionTest, GetFieldNamesQuotesWhatIsNoPlainIdentifier) {
  TTempFolder folder;
  TFDConnection connection;
  connection.Params() = {"Database=" + folder.File("names.db3")};
  connection.ExecSQL(
      "create table product(codeID, p_tid, p_name, \"order\", \"unit price\", \"say \"\"hi\"\"\", \"a-b\", "
      "\"2nd\", \"cost$\", \"no#\", \"größe\", _x9)");

  // The stale entry shows that names is replaced, not added to.
  std::vector<std::string> names = {"stale"};
  connection.GetFieldNames("", "", "product", "", names);
  // A name is quoted when it is a keyword or holds a space, a quote, a hyphen, a leading digit or
  // a non-ASCII letter. Embedded quotes are doubled. cost$, no#, _x9 and the plain names come back
  // bare.
  const std::vector<std::string> expected = {
      "codeID",   "p_tid",  "p_name",  "\"order\"", "\"unit price\"", "\"say \"\"hi\"\"\"",
      "\"a-b\"",  "\"2nd\"", "cost$",  "no#",       "\"größe\"",       "_x9",
  };
  EXPECT_EQ(names, expected);

  // Every quoted form names its column again.
  std::string columns;
  // Rebuilds the column list from the returned names, without no#, so the 11 values below fill the
  // 11 remaining columns.
  for (const auto& name : names) {
    if (name != "no#") columns += (columns.empty() ? "" : ",") + name;
  }
  connection.ExecSQL("insert into product(" + columns + ") values(1,2,3,4,5,6,7,8,9,10,11)");

  // An unknown table gives an empty list, not an error.
  connection.GetFieldNames("", "", "Missing", "", names);
  EXPECT_TRUE(names.empty());
}

TEST(FDConnectionTest, GetFieldNamesTakesTableNameAsData) {
  TTempFolder folder;
  TFDConnection connection;
  connection.Params() = {"Database=" + folder.File("names.db3")};
  connection.ExecSQL("create table t(x)");
  std::vector<std::string> names;
  // The table name is matched as a value, so its quote does not end a string and the union adds no
  // row.
  connection.GetFieldNames("", "", "t') union select 'injected", "", names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace vintrel::db
