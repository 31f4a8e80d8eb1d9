#include "db/SqliteDb.h"

#include <sqlite3.h>

#include "db/FDException.h"

namespace vintrel::db {

void TConnectionCloser::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void TSqliteDb::Exec(const char* sql) const {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw EFDException(sqlite3_errmsg(db_));
}

bool TSqliteDb::TryExec(const char* sql) const noexcept {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool TSqliteDb::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

void TSqliteDb::RollbackIfOpen() const noexcept {
  if (InTransaction()) TryExec("rollback");
}

std::int64_t TSqliteDb::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool TSqliteDb::LastFailureIsDamagedFile() const {
  const int code = sqlite3_errcode(db_);
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

std::optional<std::string> TSqliteDb::FileName(const char* schema) const {
  const char* name = sqlite3_db_filename(db_, schema);
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

bool TSqliteDb::FileHasMoved(const char* schema) const {
  int moved = 0;
  return sqlite3_file_control(db_, schema, SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

void TSqliteDb::SetBusyTimeout(int milliseconds) const { sqlite3_busy_timeout(db_, milliseconds); }

}  // namespace vintrel::db
