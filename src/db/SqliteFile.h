#pragma once

#include <memory>
#include <string>

#include "db/SqliteDb.h"

namespace vintrel::db {

// A database file that exists, opened for the tools and the benchmarks,
// which write the files the server only reads and changes (the server's own
// connections are TFDConnection's). The file is never created.
// Thread safety: one thread at a time.
class TSqliteFile {
 public:
  enum class EAccess { ReadOnly, ReadWrite };

  // Fails with SQLite's message.
  TSqliteFile(const std::string& path, EAccess access);

  TSqliteDb Db() const { return db_.get(); }
  // Closes the file now; fails when SQLite cannot (a statement still open).
  // Without it the file closes when the object goes, silently.
  void Close();

 private:
  std::unique_ptr<sqlite3, TConnectionCloser> db_;
};

}  // namespace vintrel::db
