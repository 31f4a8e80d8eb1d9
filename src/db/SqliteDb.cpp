#include "db/SqliteDb.h"

#include <sqlite3.h>

#include "db/FDException.h"
#include "db/RemoteDatabase.h"

namespace vintrel::db {

void TConnectionCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void TSqliteDb::Exec(const char* sql) const {
  if (remote_ != nullptr) return remote_->ExecScript(sql);
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw EFDException(sqlite3_errmsg(db_));
}

bool TSqliteDb::TryExec(const char* sql) const noexcept {
  if (remote_ != nullptr) {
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
  return sqlite3_get_autocommit(db_) == 0;
}

void TSqliteDb::RollbackIfOpen() const noexcept {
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

void TSqliteDb::SetBusyTimeout(int milliseconds) const {
  // A remote database never waits for a lock either.
  if (remote_ == nullptr) sqlite3_busy_timeout(db_, milliseconds);
}

}  // namespace vintrel::db
