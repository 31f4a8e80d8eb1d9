#include "demodb/DemoDatabase.h"

#include <stdexcept>

#include "demodb/DemoCatalog.h"
#include "sqlitefile/SqliteFile.h"

namespace vintrel::demo {

namespace {

using namespace vintrel::tools;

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
  TDb db = OpenDatabase(path, SQLITE_OPEN_READWRITE);

  // One transaction: the file holds either every table and row or nothing.
  Exec(db.get(), "begin immediate");
  {
    // Only an empty database is filled; the write lock taken above keeps it
    // so until the commit.
    TStatement objects = Prepare(db.get(), "select count(*) from sqlite_schema");
    if (sqlite3_step(objects.get()) != SQLITE_ROW) Fail(db.get());
    if (sqlite3_column_int64(objects.get(), 0) != 0) {
      throw std::runtime_error(path + " already holds tables; it was left unchanged.");
    }
  }
  Exec(db.get(), kSchema);

  TStatement account = Prepare(db.get(), "insert into Manage values(?, ?)");
  BindText(db.get(), account.get(), 1, userName);
  BindText(db.get(), account.get(), 2, passwordHash);
  StepAndReset(db.get(), account.get());

  TDemoDatabaseSummary summary;
  TStatement node = Prepare(db.get(), "insert into Tree values(?, ?)");
  for (const auto& treeNode : DemoTree()) {
    BindText(db.get(), node.get(), 1, treeNode.id);
    BindText(db.get(), node.get(), 2, treeNode.text);
    StepAndReset(db.get(), node.get());
    ++summary.treeNodes;
  }

  TStatement product = Prepare(db.get(), "insert into product values(?, ?, ?, ?, ?, ?, ?)");
  for (long i = 0; i < productCount; ++i) {
    const TDemoProduct row = DemoProduct(i);
    BindText(db.get(), product.get(), 1, row.codeID);
    BindText(db.get(), product.get(), 2, row.p_tid);
    BindText(db.get(), product.get(), 3, row.p_name);
    BindText(db.get(), product.get(), 4, row.pack);
    BindText(db.get(), product.get(), 5, row.unit);
    sqlite3_bind_double(product.get(), 6, row.price);
    sqlite3_bind_int64(product.get(), 7, row.stock);
    StepAndReset(db.get(), product.get());
    ++summary.products;
  }

  account.reset();
  node.reset();
  product.reset();
  Exec(db.get(), "commit");
  if (sqlite3_close(db.release()) != SQLITE_OK) throw std::runtime_error("the database file could not be closed");
  return summary;
}

}  // namespace vintrel::demo
