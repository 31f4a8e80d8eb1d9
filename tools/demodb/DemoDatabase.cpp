#include "demodb/DemoDatabase.h"

#include <stdexcept>

#include "db/SqliteFile.h"
#include "db/SqliteStatement.h"
#include "db/Transaction.h"
#include "demodb/DemoCatalog.h"

namespace vintrel::demo {

namespace {

constexpr char kOwner[] = "Demo database";

// Tree has exactly two columns: the tree handler inserts two values and
// names no column. In product the last two columns are the numeric ones.
constexpr const char* kSchema =
    "create table Manage(username text not null primary key, password text not null);"
    "create table Tree(id text not null primary key, text text not null);"
    "create table product(codeID text not null primary key, p_tid text not null, p_name text not null,"
    " pack text, unit text, price real, stock integer);";

}  // namespace

TDemoDatabaseSummary WriteDemoDatabase(const std::string& path, const std::string& userName,
                                       const std::string& passwordHash, long productCount) {
  db::TSqliteFile file(path, db::TSqliteFile::EAccess::ReadWrite);
  const db::TSqliteDb db = file.Db();

  TDemoDatabaseSummary summary;
  // One transaction: the file holds either every table and row or nothing.
  db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
  {
    // Only an empty database is filled; the write lock taken above keeps it
    // so until the commit.
    db::TSqliteStatement objects(db, "select count(*) from sqlite_schema", kOwner);
    if (objects.Step() && objects.ColumnInt64(0) != 0) {
      throw std::runtime_error(path + " already holds tables; it was left unchanged.");
    }
  }
  db.Exec(kSchema);
  {
    db::TSqliteStatement account(db, "insert into Manage values(?, ?)", kOwner);
    account.BindText(1, userName);
    account.BindText(2, passwordHash);
    account.RunToEnd();
  }
  {
    db::TSqliteStatement node(db, "insert into Tree values(?, ?)", kOwner);
    for (const auto& treeNode : DemoTree()) {
      node.Reset();
      node.BindText(1, treeNode.id);
      node.BindText(2, treeNode.text);
      node.RunToEnd();
      ++summary.treeNodes;
    }
  }
  {
    db::TSqliteStatement product(db, "insert into product values(?, ?, ?, ?, ?, ?, ?)", kOwner);
    for (long i = 0; i < productCount; ++i) {
      const TDemoProduct row = DemoProduct(i);
      product.Reset();
      product.BindText(1, row.codeID);
      product.BindText(2, row.p_tid);
      product.BindText(3, row.p_name);
      product.BindText(4, row.pack);
      product.BindText(5, row.unit);
      product.BindDouble(6, row.price);
      product.BindInt64(7, row.stock);
      product.RunToEnd();
      ++summary.products;
    }
  }
  transaction.Commit();
  file.Close();
  return summary;
}

}  // namespace vintrel::demo
