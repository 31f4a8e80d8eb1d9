/*
 * Runs the cluster data tool as a child process against a one-node cluster. The fixture makes
 * source/Mydata.db3 with the demo database tool plus the sample tables, and a History.db3 beside
 * it holding two entries. Tests load that file, dump the cluster back into a folder, and compare
 * the files with ReadTypedContent, which records each value with its type. Tool inserts the node's
 * --cluster address right after the command, so every call names the command first.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ClusterSampleData.h"
#include "TypedContent.h"
#include "history/HistorySchema.h"
#include "support/DqliteTestNodes.h"
#include "support/FreePorts.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"
#include "support/WholeFile.h"

namespace vintrel::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  // Sorted, so the comparison does not depend on directory order.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A cluster of one real node, and a database to load: the demo database
// with the sample tables added, and a history file beside it.
class ClusterDataTool : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_.Path() / "source");
    const std::string source = Source();
    const TRunResult made = RunTool(folder_, VINTREL_DEMO_DB_TOOL, {"--password", "pw", "--products", "40", source});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    TTestDatabase(source).Exec(kSampleTablesSql);
    TTestDatabase history(folder_.File("source/History.db3"));
    for (const std::string& sql : history::HistoryFileStatements("main")) history.Exec(sql);
    history.Exec(
        "insert into entry values"
        " (3, '2026-01-02T03:04:05.678Z', 'admin', '127.0.0.1', 'GridData.php', 'update', 'product', null),"
        " (8, '2026-01-02T03:04:06.000Z', '管理员', '10.0.0.7', 'History.php', 'undo', 'product', 3);"
        "insert into entry_row values (3, 0, 'product', 'P00001', 'P00001', x'0102', x'0304'),"
        " (8, 0, 'product', 'P00001', 'P00001', x'0304', x'0102'), (8, 1, 'Tree', null, 'A10', null, x'');"
        "update sqlite_sequence set seq = 11 where name = 'entry';");
  }

  std::string Source() const { return folder_.File("source/Mydata.db3"); }

  TRunResult Tool(std::vector<std::string> args) {
    // args must not be empty: the address goes in at position 1, after the command.
    args.insert(args.begin() + 1, {"--cluster", cluster_.Node(0).Address()});
    return RunTool(folder_, VINTREL_CLUSTER_DATA_TOOL, std::move(args));
  }

  // Dumps the cluster into a new folder of that name; its path.
  std::string DumpInto(const std::string& name) {
    // The folder is created first because dump writes into an existing folder. A failed dump is
    // only an EXPECT failure, and the path is still returned.
    fs::create_directory(folder_.Path() / name);
    const TRunResult dump = Tool({"dump", folder_.File(name)});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    return folder_.File(name);
  }

  TDqliteCluster cluster_{1};
  TTempFolder folder_;
};

TEST_F(ClusterDataTool, LoadsAFileAndDumpsTheSameFilesBack) {
  const TRunResult load = Tool({"load", Source()});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(load.out, "Loaded " + Source() +
                          " into the cluster's database Mydata.db3: 8 tables, 84 rows, 2 indexes, 1 views,"
                          " 1 triggers, 2 history entries.\n");

  // What the engine's own shell reads there: every value with its type.
  if (fs::exists("/usr/bin/dqlite")) {
    const std::string sql = "select typeof(价格) || ':' || quote(价格) || ':' || typeof(备注) from 商品 order by 编号";
    TTestDatabase source(Source());
    std::string expected;
    for (const auto& row : source.Query(sql)) expected += row[0] + "\n";
    const TRunResult shell = RunTool(folder_, "/usr/bin/timeout",
                                     {"20", "/usr/bin/dqlite", "-s", cluster_.Node(0).Address(), "Mydata.db3", sql});
    EXPECT_EQ(shell.out, expected) << shell.err;
  }

  const std::string out = DumpInto("out");
  EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"History.db3", "Mydata.db3"}));
  EXPECT_EQ(ReadTypedContent(out + "/Mydata.db3"), ReadTypedContent(Source()));
  EXPECT_EQ(ReadTypedContent(out + "/History.db3"), ReadTypedContent(folder_.File("source/History.db3")));
  TTestDatabase dumped(out + "/Mydata.db3");
  // The dump uses a rollback journal, not WAL.
  EXPECT_EQ(dumped.Query("pragma journal_mode"), (TRows{{"delete"}}));
  EXPECT_EQ(dumped.Query("select seq from sqlite_sequence where name = 'counters'"), (TRows{{"3"}}));
  TTestDatabase history(out + "/History.db3");
  EXPECT_EQ(history.Query("pragma user_version"), (TRows{{"1"}}));
  // 11 is kept although the highest entry id is 8.
  EXPECT_EQ(history.Query("select seq from sqlite_sequence where name = 'entry'"), (TRows{{"11"}}));
}

TEST_F(ClusterDataTool, RefusesToLoadIntoADatabaseThatHoldsAnything) {
  ASSERT_EQ(Tool({"load", Source()}).exitCode, 0);
  const std::string before = DumpInto("before");

  const std::string other = folder_.File("other/Mydata.db3");
  fs::create_directory(folder_.Path() / "other");
  TTestDatabase(other).Exec("create table extra(x); insert into extra values(1)");
  // A second load into the now non-empty cluster database is refused. The error names some of its
  // tables, then "...".
  const TRunResult again = Tool({"load", other});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(
      Contains(again.err, "the cluster's database Mydata.db3 is not empty (it holds Manage, Tree, product, ...)"))
      << again.err;
  EXPECT_TRUE(again.err.ends_with("Nothing was written.\n")) << again.err;

  const std::string after = DumpInto("after");
  // Dumps taken before and after the refused load match, so nothing was written.
  EXPECT_EQ(ReadTypedContent(after + "/Mydata.db3"), ReadTypedContent(before + "/Mydata.db3"));
  EXPECT_EQ(ReadTypedContent(after + "/History.db3"), ReadTypedContent(before + "/History.db3"));

  // Nobody at the address: the wait for a leader ends, nothing written.
  const TRunResult unreachable = RunTool(folder_, VINTREL_CLUSTER_DATA_TOOL,
                                         {"load", "--cluster", "127.0.0.1:" + std::to_string(FreePort()), other});
  EXPECT_EQ(unreachable.exitCode, 1);
  EXPECT_TRUE(unreachable.err.ends_with("Nothing was written.\n")) << unreachable.err;
}

TEST_F(ClusterDataTool, DumpReplacesFilesOnlyWithForce) {
  ASSERT_EQ(Tool({"load", Source()}).exitCode, 0);
  const std::string out = folder_.File("out");
  fs::create_directory(out);
  // A file already at the dump's target name must survive a dump without --force.
  std::ofstream(out + "/Mydata.db3") << "precious";
  const TRunResult refused = Tool({"dump", out});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.err, "Mydata.db3 already exists; give --force to replace it; no file was written."))
      << refused.err;
  EXPECT_EQ(ReadWholeFile(out + "/Mydata.db3"), "precious");
  // History.db3 is not written either: the refusal comes before any file.
  EXPECT_EQ(FolderEntries(out), (std::vector<std::string>{"Mydata.db3"}));

  const TRunResult forced = Tool({"dump", "--force", out});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(forced.out, "Wrote " + out + "/Mydata.db3 (8 tables) and " + out + "/History.db3 (2 history entries).\n");
  EXPECT_EQ(ReadTypedContent(out + "/Mydata.db3"), ReadTypedContent(Source()));
}

int CompareReversed(void*, int leftSize, const void* left, int rightSize, const void* right) {
  return -std::string_view(static_cast<const char*>(left), leftSize)
              .compare(std::string_view(static_cast<const char*>(right), rightSize));
}

// An index the cluster cannot build (its collation exists only where the
// file was made) fails the load after the tables, rows and history are in:
// the tool drops them again, and the next load finds the database empty.
TEST_F(ClusterDataTool, AFailedLoadDropsWhatItCreated) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Source().c_str(), &db), SQLITE_OK);
    sqlite3_create_collation(db, "reversed", SQLITE_UTF8, nullptr, CompareReversed);
    ASSERT_EQ(sqlite3_exec(db, "create index product_reversed on product(p_name collate reversed)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const TRunResult failed = Tool({"load", Source()});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(Contains(failed.err, "no such collation sequence: reversed")) << failed.err;
  EXPECT_TRUE(Contains(failed.err, "What it had created was dropped again: the cluster's database is empty"))
      << failed.err;

  const std::string out = DumpInto("out");
  TTestDatabase dumped(out + "/Mydata.db3");
  // Counts schema objects other than sqlite's own. The escape makes '_' literal in the pattern.
  EXPECT_EQ(dumped.Query("select count(*) from sqlite_schema where name not like 'sqlite\\_%' escape '\\'"),
            (TRows{{"0"}}));
  EXPECT_TRUE(ReadTypedContent(out + "/History.db3").tables.at("entry").empty());

  TTestDatabase(Source()).Exec("drop index product_reversed");
  // The unchanged file loads once the index is gone, so the failed load left the cluster database
  // empty.
  EXPECT_EQ(Tool({"load", Source()}).exitCode, 0);
}

}  // namespace
}  // namespace vintrel::testing
