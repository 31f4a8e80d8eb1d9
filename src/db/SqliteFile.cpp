/*
 * Opens a database file that must already exist (no create flag is passed), read-only or
 * read-write, and closes it on request; failures become EFDException.
 */
#include "db/SqliteFile.h"

#include <sqlite3.h>

#include "db/FDException.h"

namespace vintrel::db {

TSqliteFile::TSqliteFile(const std::string& path, EAccess access) {
  sqlite3* raw = nullptr;
  const int flags = access == EAccess::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned even when opening failed, so any handle SQLite hands back with its message is freed by
  // the closer.
  db_.reset(raw);
  if (rc != SQLITE_OK) throw EFDException(db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc));
}

void TSqliteFile::Close() {
  if (sqlite3_close(db_.release()) != SQLITE_OK) throw EFDException("the database file could not be closed");
}

}  // namespace vintrel::db
