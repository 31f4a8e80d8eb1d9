/*
 * Wraps one connection that is either a local sqlite3 handle or, when remote_ is set, a
 * TRemoteSession. Each method sends its work to the session or to the SQLite C API. File-level
 * calls (file names, moved files, maps, page cache, busy timeout) answer with nothing, false or
 * true, or do nothing, for a remote database.
 */
#include "db/SqliteDb.h"

#include <sqlite3.h>

#include "db/FDException.h"
#include "db/RemoteDatabase.h"

namespace vintrel::db {

void TConnectionCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void TSqliteDb::Exec(const char* sql) const {
  if (remote_ != nullptr) return remote_->ExecScript(sql);
  // The message is read from the connection right after the failure, before another call can
  // replace it.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw EFDException(sqlite3_errmsg(db_));
}

bool TSqliteDb::TryExec(const char* sql) const noexcept {
  if (remote_ != nullptr) {
    // Session exceptions become false so that the method can stay noexcept.
    try {
      remote_->ExecScript(sql);
      return true;
    } catch (...) {
      return false;
    }
  }
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool TSqliteDb::InTransaction() const {
  if (remote_ != nullptr) return remote_->InTransaction();
  // Autocommit off means a transaction is open.
  return sqlite3_get_autocommit(db_) == 0;
}

void TSqliteDb::RollbackIfOpen() const noexcept {
  // A failing rollback is ignored here.
  if (InTransaction()) TryExec("rollback");
}

std::int64_t TSqliteDb::LastInsertRowId() const {
  if (remote_ != nullptr) return remote_->LastInsertRowId();
  return sqlite3_last_insert_rowid(db_);
}

bool TSqliteDb::LastFailureIsDamagedFile() const {
  if (remote_ != nullptr) return false;
  const int code = sqlite3_errcode(db_);
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

std::optional<std::string> TSqliteDb::FileName(const char* schema) const {
  if (remote_ != nullptr) return std::nullopt;
  const char* name = sqlite3_db_filename(db_, schema);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

bool TSqliteDb::FileHasMoved(const char* schema) const {
  if (remote_ != nullptr) return false;
  int moved = 0;
  return sqlite3_file_control(db_, schema, SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

bool TSqliteDb::DropFileMaps() const {
  if (remote_ != nullptr) return true;
  // A running statement may hold pages of a map, which SQLite then keeps.
  for (sqlite3_stmt* statement = sqlite3_next_stmt(db_, nullptr); statement != nullptr;
       statement = sqlite3_next_stmt(db_, statement)) {
    // One busy statement leaves every map of every schema untouched.
    if (sqlite3_stmt_busy(statement)) return false;
  }
  // Walks main, temp and attached schemas until sqlite3_db_name returns null.
  for (int i = 0; const char* schema = sqlite3_db_name(db_, i); ++i) {
    // Setting 0 unmaps and answers the size before; setting that again
    // lets the next read map the file afresh.
    sqlite3_int64 size = 0;
    // A size of 0, or a failed call, means nothing was mapped, so nothing is restored.
    if (sqlite3_file_control(db_, schema, SQLITE_FCNTL_MMAP_SIZE, &size) == SQLITE_OK && size > 0) {
      sqlite3_file_control(db_, schema, SQLITE_FCNTL_MMAP_SIZE, &size);
    }
  }
  return true;
}

void TSqliteDb::ForgetCachedPages() const noexcept {
  // Frees the connection's unused cached pages.
  if (remote_ == nullptr) sqlite3_db_release_memory(db_);
}

void TSqliteDb::SetBusyTimeout(int milliseconds) const {
  // A remote database never waits for a lock either.
  if (remote_ == nullptr) sqlite3_busy_timeout(db_, milliseconds);
}

}  // namespace vintrel::db
