/*
 * Tests that LoadIntoCluster rejects unusable source files before it calls its connection factory.
 * The factory here sets asked and throws, so any case that got as far as the cluster shows as
 * asked. Each case gets a fresh folder with Mydata.db3 built from databaseSql and, when historySql
 * is set, a History.db3.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "clusterdata/ClusterLoad.h"
#include "history/HistorySchema.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace vintrel::clusterdata {
namespace {

using testing::TTempFolder;
using testing::TTestDatabase;

// Files that cannot be loaded are refused with a message that names the
// reason, before the cluster is asked for anything.
TEST(ClusterLoadSource, RefusesFilesItCannotLoadBeforeAskingTheCluster) {
  struct TCase {
    const char* label;
    const char* databaseSql;  // nullptr: the file is written as text below
    const char* historySql;   // nullptr: no History.db3
    const char* expected;
  };
  // An empty databaseSql creates no file at all, which gives the missing case. nullptr writes
  // non-database text instead.
  const TCase cases[] = {
      {"missing", "", nullptr, "does not exist"},
      {"not a database", nullptr, nullptr, "file is not a database"},
      {"no table", "create view v as select 1", nullptr, "holds no table"},
      {"server's name", "create table t(a); create table _VINTREL_entry(a)", nullptr,
       "holds the table _VINTREL_entry: names beginning with _vintrel_ belong to the server"},
      {"server's trigger", "create table t(a); create trigger _vintrel_t after insert on t begin select 1; end",
       nullptr, "holds the trigger _vintrel_t"},
      {"virtual table", "create virtual table words using fts5(w)", nullptr, "holds the virtual table words"},
      {"newer history", "create table t(a)", "create table entry(id); pragma user_version = 2",
       "History.db3 has schema version 2; this tool knows version 1"},
      {"history half there", "create table t(a)", "create table entry(id)", "History.db3 lacks the table entry_row"},
      {"history columns", "create table t(a)", "create table entry(id); create table entry_row(entry, seq)",
       "no such column"},
  };
  for (const TCase& c : cases) {
    TTempFolder folder;
    const std::string path = folder.File("Mydata.db3");
    if (!c.databaseSql) {
      std::ofstream(path) << std::string(2048, 'x');
    } else if (*c.databaseSql) {
      TTestDatabase(path).Exec(c.databaseSql);
    }
    if (c.historySql) TTestDatabase(folder.File("History.db3")).Exec(c.historySql);
    bool asked = false;
    try {
      LoadIntoCluster(path, [&]() -> std::unique_ptr<cluster::TClusterConnection> {
        asked = true;
        throw std::runtime_error("the cluster was asked");
      });
      ADD_FAILURE() << c.label << ": loaded";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.expected), std::string::npos) << c.label << ": " << message;
      // Every refusal, whatever its reason, ends with the same closing sentence.
      EXPECT_TRUE(message.ends_with(". Nothing was written.")) << c.label << ": " << message;
    }
    EXPECT_FALSE(asked) << c.label;
  }
}

}  // namespace
}  // namespace vintrel::clusterdata
