#include "db/FDConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "db/FDException.h"
#include "text/TextUtil.h"
#include "db/FieldNameText.h"
#include "db/MappedFileFaults.h"
#include "db/SqliteStatement.h"

namespace vintrel::db {

namespace {

// Settings made on every new connection, in this order.
// mmap_size: reads of the database file's first GiB go through a memory
// map of the system's page cache instead of a copy in each connection's
// own cache, so many sessions share one copy of what they read (a grown
// file is mapped again when a read meets the change). Pages a statement
// changes still go through the cache. A truncated file: MappedFileFaults.h.
constexpr std::pair<const char*, const char*> kOpenPragmas[] = {
    {"cache_size", "10000"}, {"locking_mode", "Normal"}, {"synchronous", "Full"},
    {"journal_mode", "Delete"}, {"foreign_keys", "On"}, {"mmap_size", "1073741824"},
};

}  // namespace

TFDConnection::TFDConnection(std::string name) : name_(std::move(name)) {}

TFDConnection::~TFDConnection() = default;

std::string TFDConnection::ParamValue(const std::string& name) const {
  for (const std::string& line : params_) {
    const auto equals = line.find('=');
    if (equals != std::string::npos && text::EqualsIgnoreCase(line.substr(0, equals), name)) {
      return line.substr(equals + 1);
    }
  }
  return {};
}

std::string TFDConnection::DatabasePath() const {
  std::string path = ParamValue("Database");
  // The stored name uses "\\" between folders; the file system here uses "/".
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

void TFDConnection::Close() noexcept {
  statements_.Clear();
  db_.reset();
  remote_.reset();
}

TSqliteDb TFDConnection::Db() {
  if (db_) {
    // A truncated file's pages read as zeros in a map since a fault (of any
    // connection): no statement of this one reads its maps before they are
    // made again.
    if (const std::uint64_t faults = MappedFileFaults(); faults != mapFaultsSeen_) [[unlikely]] {
      if (TSqliteDb(db_.get()).DropFileMaps()) mapFaultsSeen_ = faults;
    }
    return db_.get();
  }
  if (remote_) return TSqliteDb(remote_.get());
  Open();
  return db_ ? TSqliteDb(db_.get()) : TSqliteDb(remote_.get());
}

void TFDConnection::Open() {
  if (const std::shared_ptr<TRemoteDatabase> remote = RemoteDatabaseOfConnections()) {
    remote_ = remote->OpenSession();
    return;
  }
  const std::string path = DatabasePath();
  if (path.empty()) throw EFDException(name_ + ": The Database parameter is not set");

  CatchMappedFileFaults();
  mapFaultsSeen_ = MappedFileFaults();
  sqlite3* raw = nullptr;
  // NOMUTEX: one thread at a time uses a connection, so SQLite's own
  // per-connection mutex is not needed. PRIVATECACHE: a page cache of its own.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Kept in a local guard until set up, so a half-open handle is closed and
  // the next statement tries again.
  std::unique_ptr<sqlite3, TConnectionCloser> db(raw);
  if (rc != SQLITE_OK) throw EFDException(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));

  // Statements never wait for another connection's lock.
  sqlite3_busy_timeout(db.get(), 0);
  // Double-quoted tokens that name no column are string literals.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
  // The planner stability option stays off: with it a bound LIKE pattern
  // could never use an index, and pages would come in another order than
  // the same statement with the pattern written in. Without it SQLite
  // recompiles a statement whose bound pattern changed (the statement cache
  // keeps patterns bound, so paging with one pattern compiles nothing).
  for (const auto& [pragma, value] : kOpenPragmas) {
    TSqliteStatement statement(db.get(), std::string("PRAGMA ") + pragma + " = " + value, name_);
    statement.RunToEnd();
  }
  db_ = std::move(db);
}

void TFDConnection::ExecSQL(const std::string& sql, const TFDParams& params) {
  TSqliteStatement statement(Db(), sql, name_, &statements_);
  statement.Bind(params);
  statement.RunToEnd();
}

void TFDConnection::GetFieldNames(const std::string& /*catalog*/, const std::string& /*schema*/,
                                  const std::string& table, const std::string& /*pattern*/,
                                  std::vector<std::string>& list) {
  list.clear();
  // The table name travels as a value, so no name can alter the statement.
  TSqliteStatement statement(Db(), "select name from pragma_table_info(?) order by cid", name_);
  statement.Bind({table});
  while (statement.Step()) list.push_back(FieldNameText(statement.ColumnText(0)));
}

}  // namespace vintrel::db
