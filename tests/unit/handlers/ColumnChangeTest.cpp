// Another connection changes a table's columns between two requests of one
// session. The session's statements were compiled before the change and are
// compiled again by the engine when they next run; every answer must then be
// the one a new session gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandlerTestFixture.h"
#include "handlers/Login.h"
#include "handlers/MyGridData.h"
#include "handlers/TreeData.h"

namespace vintrel::handlers {
namespace {

using testing::TRows;

// Recreates a table with its columns in another order, keeping its rows.
std::string Recreate(const std::string& table, const std::string& columns) {
  // Builds one statement of four steps: copy the rows into moved with the given column order, drop
  // the table, and rename moved to its name. For example, Recreate("Tree", "text, id") leaves Tree
  // with text as its first column and the same rows.
  return "create table moved(" + columns + "); insert into moved(" + columns + ") select " + columns + " from " +
         table + "; drop table " + table + "; alter table moved rename to " + table;
}

class ColumnChangeTest : public testing::THandlerTest {
 protected:
  void SetUp() override {
    THandlerTest::SetUp();
    Db().Exec("pragma synchronous = off");  // the changes below need no durability
    CreateTables();
  }

  // Each case calls this again, so every case starts from the same three tables and rows, whatever
  // the case before it changed.
  void CreateTables() {
    Db().Exec("drop table if exists Manage; drop table if exists Tree; drop table if exists product");
    Db().Exec("create table Manage(username text, password text); insert into Manage values('admin','s3cret')");
    Db().Exec("create table Tree(id text, text text); insert into Tree values('A01','one'),('A0101','two')");
    Db().Exec("create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer);"
              "insert into product values('C1','T1','Apple',1.5,2),('C2','T2','Pear',2.5,3)");
  }

  TLogin login;
  TTreeData tree;
  TMyGridData grid;
};

TEST_F(ColumnChangeTest, ReadsAnswerAsANewSessionDoes) {
  struct TCase {
    const char* name;
    web::TContentBase* handler;
    std::vector<std::string> fields;
    std::string change;
  };
  const std::vector<std::string> gridPage = {"Action=Q_ID", "id=T"};
  // Each change touches what a compiled statement may rely on: an added or dropped column, or the
  // same columns in another order, including a query that finds no row.
  const TCase cases[] = {
      {"grid, column added", &grid, gridPage, "alter table product add column note text default 'n'"},
      {"grid, column dropped", &grid, gridPage, "alter table product drop column p_name"},
      {"grid, columns reordered", &grid, gridPage, Recreate("product", "p_name, num2, codeID, p_tid, num1")},
      {"grid, columns reordered, no row", &grid, {"Action=Q_ID", "id=X"}, Recreate("product", "p_tid, codeID, p_name, num1, num2")},
      {"tree, columns swapped", &tree, {}, Recreate("Tree", "text, id")},
      {"tree, column added", &tree, {}, "alter table Tree add column extra text"},
      {"login, columns swapped, swapped credentials", &login, {"username=s3cret", "passw=admin"},
       Recreate("Manage", "password, username")},
      {"login, columns swapped, right credentials", &login, {"username=admin", "passw=s3cret"},
       Recreate("Manage", "password, username")},
  };
  for (const auto& c : cases) {
    CreateTables();
    auto& session = NewSession();
    session.Run(*c.handler, c.fields);  // compiles and keeps the statement
    Db().Exec(c.change);
    const std::string afterChange = session.Run(*c.handler, c.fields).Body();
    // A fresh session compiles against the changed table, so its body is the answer expected of
    // the older session.
    EXPECT_EQ(afterChange, NewSession().Run(*c.handler, c.fields).Body()) << c.name;
  }
}

TEST_F(ColumnChangeTest, UpdateUsesTheColumnsOfTheChangedTable) {
  auto& session = NewSession();
  // This first update makes the session compile its update statement before the table changes.
  session.Run(grid, {"Action=update", "id=C1", "Rowdata=C1,T1,Apple,1,1"});
  Db().Exec(Recreate("product", "p_name, codeID, p_tid, num2, num1"));
  // Rowdata lists its values in the new column order, and the query below reads them back in that
  // order.
  session.Run(grid, {"Action=update", "id=C1", "Rowdata=Quince,C1,T9,7,8.5"});
  EXPECT_EQ(Db().Query("select p_name, codeID, p_tid, num2, num1 from product where codeID='C1'"),
            (TRows{{"Quince", "C1", "T9", "7", "8.5"}}));

  // With p_tid gone the update must fail with this error, and the row must keep the name the
  // earlier update wrote.
  Db().Exec("alter table product drop column p_tid");
  EXPECT_EQ(session.RunError(grid, {"Action=update", "id=C1", "Rowdata=Plum,C1,T9,1,2"}),
            "List index out of bounds (4)");
  EXPECT_EQ(Db().Query("select p_name from product where codeID='C1'"), (TRows{{"Quince"}}));
}

}  // namespace
}  // namespace vintrel::handlers
