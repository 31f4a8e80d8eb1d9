#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/PreUpdateHook.h"
#include "db/SqliteDb.h"
#include "history/RowImage.h"

namespace vintrel::db {
class TFDConnection;
}

namespace vintrel::history {

// Who made a change and how: the entry's fields besides its time and rows.
struct TChangeContext {
  std::string user;      // the session's login_user ("" when not signed in)
  std::string client;    // the client address
  std::string document;  // "GridData.php", "TreeData.php", "History.php"
  std::string action;    // "update", "Add", "undo", ...
  std::string table;     // the table the document changes
  std::optional<std::int64_t> undoOf;  // the entry an undo restored
};

// One row that a change touched, as SQLite saw it: no before-image for
// an insert, no after-image for a delete.
struct TRowChange {
  std::string table;
  std::optional<TRowImage> before;
  std::optional<TRowImage> after;
  std::string key;  // the row's key as text; filled by the reader only
  // The reader could not decode an image of the row (neither is given).
  bool damaged = false;
};

// Records the changes of one connection. Begin starts a write transaction
// (failing at once with "database is locked" when another connection
// writes) with the history file attached; from then on SQLite's
// pre-update hook hands it every row that a statement changes in the main
// database, old and new values with their types. Commit writes the entry
// in the same transaction and commits both files at once, so a change is
// in the file exactly when its entry is. A change that touched no row
// leaves no entry.
// Thread safety: the connection's; one thread at a time.
class TChangeRecorder : private db::TPreUpdateListener {
 public:
  explicit TChangeRecorder(db::TFDConnection& connection);
  ~TChangeRecorder();
  TChangeRecorder(const TChangeRecorder&) = delete;
  TChangeRecorder& operator=(const TChangeRecorder&) = delete;

  db::TFDConnection& Connection() { return connection_; }
  bool Active() const { return active_; }

  void Begin();
  // Writes the entry (when rows changed), prunes a step and commits.
  // Returns the entry's id, or 0 when no row changed. On failure the whole
  // change is rolled back and the error passes on.
  std::int64_t Commit(const TChangeContext& context);
  void Rollback() noexcept;

  // The rows captured since Begin, in the order SQLite changed them.
  const std::vector<TRowChange>& Rows() const { return rows_; }

  // The entry's time source; the system clock unless a test sets one.
  void SetClock(std::chrono::system_clock::time_point (*now)()) { now_ = now; }

 private:
  void OnPreUpdate(const db::TPreUpdateRow& row) noexcept override;
  std::int64_t WriteEntry(db::TSqliteDb db, const TChangeContext& context, std::chrono::system_clock::time_point now);

  db::TFDConnection& connection_;
  sqlite3* hooked_ = nullptr;  // the handle that carries our hook
  bool active_ = false;
  // Values come by position; names are filled in when the entry is written.
  std::vector<TRowChange> rows_;
  std::chrono::system_clock::time_point (*now_)() = &std::chrono::system_clock::now;
};

// A recorded change for the length of a scope: Begin on construction,
// Rollback on leaving unless Commit ran.
class TRecordedChange {
 public:
  TRecordedChange(TChangeRecorder& recorder, TChangeContext context);
  ~TRecordedChange();
  TRecordedChange(const TRecordedChange&) = delete;
  TRecordedChange& operator=(const TRecordedChange&) = delete;

  // The entry's fields, to complete before Commit.
  TChangeContext& Context() { return context_; }
  std::int64_t Commit();

 private:
  TChangeRecorder& recorder_;
  TChangeContext context_;
  bool done_ = false;
};

}  // namespace vintrel::history
