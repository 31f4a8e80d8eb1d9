#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace vintrel::db {

class TRemoteSession;

struct TConnectionCloser {
  void operator()(sqlite3* db) const noexcept;
};

// An open SQLite connection that someone else owns (a TFDConnection or a
// TSqliteFile), with the calls that concern the whole connection rather
// than one statement. A view: copying it copies the handle, and it is made
// from the handle where only the handle is at hand.
// Thread safety: the connection's; one thread at a time.
class TSqliteDb {
 public:
  // Not explicit: a view of the handle, like a string_view of its text.
  TSqliteDb(sqlite3* db) : db_(db) {}
  // A connection whose database runs elsewhere (RemoteDatabase.h); its
  // Handle is nullptr.
  explicit TSqliteDb(TRemoteSession* remote) : db_(nullptr), remote_(remote) {}

  sqlite3* Handle() const { return db_; }
  TRemoteSession* Remote() const { return remote_; }
  bool IsRemote() const { return remote_ != nullptr; }

  // Runs fixed SQL text, which may hold several statements; values of a
  // request never travel this way (TSqliteStatement binds them). Fails
  // with SQLite's message.
  void Exec(const char* sql) const;
  // The same without the failure, for clean-up: false when it failed.
  bool TryExec(const char* sql) const noexcept;

  bool InTransaction() const;
  // Rolls back the open transaction, if any (a failed statement may have
  // ended it already).
  void RollbackIfOpen() const noexcept;

  std::int64_t LastInsertRowId() const;
  // Whether the last failure was a file that is no database or is damaged.
  bool LastFailureIsDamagedFile() const;

  // The file of an attached schema ("main", "history"); nullopt when no
  // schema of that name is attached (always on a remote database), "" for a
  // database in memory.
  std::optional<std::string> FileName(const char* schema) const;
  // Whether the schema's path now names another file or none (removed, or
  // replaced by a move or a copy). SQLite compares the path's inode with the
  // open file's; while the connection holds the old file open its inode
  // stays in use, so a new file cannot share it.
  bool FileHasMoved(const char* schema) const;

  // Drops the memory maps of the connection's files (a read maps them
  // again), unless a statement is running: false then, nothing done.
  bool DropFileMaps() const;

  // Frees the cached pages that no statement holds; they are read from the
  // file again when needed.
  void ForgetCachedPages() const noexcept;

  // How long a statement waits for another connection's lock; 0: never.
  void SetBusyTimeout(int milliseconds) const;

 private:
  sqlite3* db_;
  TRemoteSession* remote_ = nullptr;
};

}  // namespace vintrel::db
