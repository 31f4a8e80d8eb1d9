#include "history/Undo.h"

#include <gtest/gtest.h>

#include <string>

#include "db/FDConnection.h"
#include "history/ChangeRecorder.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace vintrel::history {
namespace {

using testing::TRows;

// A history file written by another program: the same tables without their
// NOT NULL constraints, so that its text columns may hold NULL.
class UndoOfAForeignFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TTestDatabase(folder_.File("Mydata.db3")).Exec("create table product(codeID text primary key, stock integer)");
    testing::TTestDatabase(folder_.File("History.db3"))
        .Exec("create table entry(id integer primary key autoincrement, at, user, client, document, action, tbl,"
              " undo_of integer);"
              "create table entry_row(entry, seq, tbl, key_before, key_after, before, after,"
              " primary key(entry, seq)) without rowid;"
              "pragma user_version = 1");
    connection_.Params() = {"Database=" + folder_.File("Mydata.db3")};
  }

  void Add(const std::string& code) {
    TRecordedChange change(recorder_, Context("Add"));
    connection_.ExecSQL("insert into product values(?, 5)", {code});
    change.Commit();
  }

  static TChangeContext Context(const std::string& action) {
    return {"admin", "127.0.0.1", "GridData.php", action, "product", {}};
  }

  TRows Codes() { return testing::TTestDatabase(folder_.File("Mydata.db3")).Query("select codeID from product"); }
  void EditHistory(const std::string& sql) { testing::TTestDatabase(folder_.File("History.db3")).Exec(sql); }

  testing::TTempFolder folder_;
  db::TFDConnection connection_;
  TChangeRecorder recorder_{connection_};
};

// An entry's table is only what the entry says of itself: without it the
// rows still name their tables and the undo goes ahead. A row without its
// table cannot be found again: its entry reads as damaged and nothing changes.
TEST_F(UndoOfAForeignFileTest, NullTablesNeverCrashTheUndo) {
  Add("C1");
  Add("C2");
  EditHistory("update entry set tbl = null where id = 1; update entry_row set tbl = null where entry = 2");

  EXPECT_EQ(UndoEntry(recorder_, 1, Context("undo")), 3);
  EXPECT_EQ(Codes(), (TRows{{"C2"}}));

  try {
    UndoEntry(recorder_, 2, Context("undo"));
    ADD_FAILURE() << "the undo of a row without its table went ahead";
  } catch (const EUndoRefused& refused) {
    EXPECT_EQ(std::string(refused.what()), "Nothing was undone: entry 2's record is damaged.");
  }
  EXPECT_EQ(Codes(), (TRows{{"C2"}}));
  EXPECT_FALSE(recorder_.Active());
}

}  // namespace
}  // namespace vintrel::history
