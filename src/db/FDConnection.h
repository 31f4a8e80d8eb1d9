#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/FDParam.h"
#include "db/RemoteDatabase.h"
#include "db/SqliteDb.h"
#include "db/StatementCache.h"

namespace vintrel::db {

// One SQLite connection configured by name=value lines (Params). It opens
// lazily on the first statement and retries a failed open on the next one.
// The "Database" value names the file; a "\" in it is a folder separator.
// When the process serves its connections from a remote database
// (ServeConnectionsFrom, the cluster mode), the connection opens a session
// of that database instead, and its statements run there.
// Thread safety: one thread at a time (the owning session's request); the
// thread may change from one use to the next.
class TFDConnection {
 public:
  explicit TFDConnection(std::string name = "sqlcon");
  ~TFDConnection();
  TFDConnection(const TFDConnection&) = delete;
  TFDConnection& operator=(const TFDConnection&) = delete;

  const std::string& Name() const { return name_; }

  // "Name=Value" lines; the "Database" value names the file.
  std::vector<std::string>& Params() { return params_; }
  const std::vector<std::string>& Params() const { return params_; }
  // The value of the first line with that name (case-insensitive), or "".
  std::string ParamValue(const std::string& name) const;
  // The file the "Database" value names, with "/" between folders.
  std::string DatabasePath() const;

  bool Connected() const { return db_ != nullptr || remote_ != nullptr; }
  void Close() noexcept;

  // Runs a statement that returns no rows, on the connection itself.
  void ExecSQL(const std::string& sql, const TFDParams& params = {});

  // Empties list, then adds the table's column names in definition order;
  // names that are not plain identifiers (or are SQL keywords) are quoted.
  // A table that does not exist yields an empty list.
  void GetFieldNames(const std::string& catalog, const std::string& schema,
                     const std::string& table, const std::string& pattern,
                     std::vector<std::string>& list);

  // The open connection, opening it first when needed: a local SQLite
  // handle, or a remote database's session.
  TSqliteDb Db();
  // The local SQLite handle (nullptr on a remote database).
  sqlite3* Handle() { return Db().Handle(); }
  // The connection's prepared statements kept for reuse (for TFDQuery).
  TStatementCache& Statements() { return statements_; }

 private:
  void Open();

  std::string name_;
  std::vector<std::string> params_;
  std::unique_ptr<sqlite3, TConnectionCloser> db_;
  std::unique_ptr<TRemoteSession> remote_;
  // MappedFileFaults() when the maps were last made fresh.
  std::uint64_t mapFaultsSeen_ = 0;
  // Declared after db_, so its statements are finalized before it closes.
  TStatementCache statements_;
};

}  // namespace vintrel::db
