#include <gtest/gtest.h>

#include <string>

#include "history/HistoryFile.h"
#include "history/HistorySchema.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace vintrel::history {
namespace {

using testing::TRows;

// The columns of a table and of its indexes (name, type, constraints, the
// partial index's condition), with the given prefix taken off the names.
TRows Shape(testing::TTestDatabase& db, const std::string& schema, const std::string& prefix) {
  TRows shape;
  for (const char* table : {kEntryTable, kEntryRowTable}) {
    const std::string name = prefix + table;
    for (auto& row : db.Query("select name, type, \"notnull\", ifnull(dflt_value, ''), pk, hidden from " + schema +
                              ".pragma_table_xinfo('" + name + "')")) {
      shape.push_back(row);
    }
    for (auto& row : db.Query("select replace(name, '" + prefix + "', ''), \"unique\", origin, partial from " + schema +
                              ".pragma_index_list('" + name + "') order by name")) {
      shape.push_back(row);
    }
    for (auto& row :
         db.Query("select replace(i.name, '" + prefix + "', ''), c.seqno, c.name, c.coll, c.\"desc\", c.key from " +
                  schema + ".pragma_index_list('" + name + "') i, " + schema +
                  ".pragma_index_xinfo(i.name) c order by i.name, c.seqno")) {
      shape.push_back(row);
    }
    for (auto& row : db.Query("select substr(sql, instr(sql, ' where ')) from " + schema +
                              ".sqlite_schema where type = 'index' and tbl_name = '" + name + "' order by name")) {
      shape.push_back(row);
    }
  }
  return shape;
}

// The cluster keeps the history beside the user's tables under a prefix:
// the same tables, columns and indexes as a history file of its own.
TEST(HistorySchema, PrefixedTablesHaveTheFileTablesShape) {
  testing::TTempFolder folder;
  testing::TTestDatabase db(folder.File("Mydata.db3"));
  db.Exec("attach '" + folder.File(kHistoryFileName) + "' as history");
  for (const std::string& sql : HistoryFileStatements(kHistorySchema)) db.Exec(sql);
  for (const std::string& sql : HistorySchemaStatements("", "_vintrel_")) db.Exec(sql);

  EXPECT_EQ(db.Query("pragma history.user_version"), (TRows{{"1"}}));
  EXPECT_EQ(db.Query("select type, name, tbl_name from main.sqlite_schema where name not like 'sqlite%' order by 2"),
            (TRows{{"table", "_vintrel_entry", "_vintrel_entry"},
                   {"table", "_vintrel_entry_row", "_vintrel_entry_row"},
                   {"index", "_vintrel_entry_row_key_after", "_vintrel_entry_row"},
                   {"index", "_vintrel_entry_row_key_before", "_vintrel_entry_row"}}));
  const TRows fileShape = Shape(db, "history", "");
  EXPECT_GT(fileShape.size(), 20u);
  EXPECT_EQ(Shape(db, "main", "_vintrel_"), fileShape);

  // Running the statements again changes nothing.
  for (const std::string& sql : HistorySchemaStatements("", "_vintrel_")) db.Exec(sql);
  for (const std::string& sql : HistoryFileStatements(kHistorySchema)) db.Exec(sql);
  EXPECT_EQ(Shape(db, "main", "_vintrel_"), fileShape);
}

}  // namespace
}  // namespace vintrel::history
