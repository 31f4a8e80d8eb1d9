#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/SqliteValue.h"

namespace vintrel::db {

// A value as it travels to and from a database that runs elsewhere: the
// storage type and its bytes, exactly as SQLite keeps them there.
struct TRemoteValue {
  EValueType type = EValueType::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text (UTF-8) or blob
};

// A whole result: column names once, then the cells row by row.
struct TRemoteRows {
  std::vector<std::string> columns;
  std::vector<TRemoteValue> cells;  // rowCount * columns.size(), row-major
  std::size_t rowCount = 0;
};

// One connection's view of a database that SQLite runs in another place
// (the leader of a cluster). Statements run there one at a time; an
// explicit transaction ("begin" ... "commit" or "rollback") keeps its
// statements on one link to that place.
// Failures: EFDException with SQLite's message ("database is locked" when
// another connection writes), EDatabaseUnavailable when the database cannot
// be reached and nothing was done, EOutcomeUnknown when a change was sent
// and its result never came back.
// Thread safety: one thread at a time, like the connection that owns it.
class TRemoteSession {
 public:
  virtual ~TRemoteSession() = default;
  // One statement; its rows, if any.
  virtual TRemoteRows Query(std::string_view sql, const std::vector<TRemoteValue>& params) = 0;
  // One statement that changes or sets something; its rows are dropped.
  virtual void Exec(std::string_view sql, const std::vector<TRemoteValue>& params) = 0;
  // Fixed text of one or more statements, no values.
  virtual void ExecScript(std::string_view sql) = 0;
  virtual bool InTransaction() const = 0;
  virtual std::int64_t LastInsertRowId() const = 0;
};

// Where the connections of the process find their data when it is not a
// local file.
// Thread safety: OpenSession from any thread.
class TRemoteDatabase {
 public:
  virtual ~TRemoteDatabase() = default;
  virtual std::unique_ptr<TRemoteSession> OpenSession() = 0;
};

// From this call on, every TFDConnection that opens uses this database
// instead of the file its parameters name; nullptr goes back to files.
// Set once at start, before any connection opens (the host does this in
// cluster mode). Tools' files (TSqliteFile) are never affected.
void ServeConnectionsFrom(std::shared_ptr<TRemoteDatabase> database);
std::shared_ptr<TRemoteDatabase> RemoteDatabaseOfConnections();

}  // namespace vintrel::db
