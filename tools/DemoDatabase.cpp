#include "DemoDatabase.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

#include "DemoCatalog.h"

namespace vintrel::demo {

namespace {

struct TCloseDb {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct TFinalize {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using TDb = std::unique_ptr<sqlite3, TCloseDb>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

// Tree has exactly two columns: the tree handler inserts two values and
// names no column. In product the last two columns are the numeric ones.
constexpr const char* kSchema =
    "create table Manage(username text not null primary key, password text not null);"
    "create table Tree(id text not null primary key, text text not null);"
    "create table product(codeID text not null primary key, p_tid text not null, p_name text not null,"
    " pack text, unit text, price real, stock integer);";

[[noreturn]] void Fail(sqlite3* db) { throw std::runtime_error(sqlite3_errmsg(db)); }

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db);
}

TStatement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) Fail(db);
  return TStatement(raw);
}

void BindText(sqlite3* db, sqlite3_stmt* statement, int position, const std::string& text) {
  if (sqlite3_bind_text(statement, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    Fail(db);
  }
}

void StepAndReset(sqlite3* db, sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) Fail(db);
  sqlite3_reset(statement);
}

}  // namespace

TDemoDatabaseSummary WriteDemoDatabase(const std::string& path, const std::string& userName,
                                       const std::string& password, long productCount) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  TDb db(raw);
  if (rc != SQLITE_OK) {
    throw std::runtime_error(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
  }

  // One transaction: the file holds either every table and row or nothing.
  Exec(db.get(), "begin immediate");
  Exec(db.get(), kSchema);

  TStatement account = Prepare(db.get(), "insert into Manage values(?, ?)");
  BindText(db.get(), account.get(), 1, userName);
  BindText(db.get(), account.get(), 2, password);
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
