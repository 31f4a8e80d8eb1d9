#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clusterdata/SchemaObjects.h"
#include "db/SqliteFile.h"
#include "db/Transaction.h"

namespace vintrel::clusterdata {

// The files a load reads, checked before anything goes to the cluster:
// the database file, and the history file beside it when there is one.
// Each is read in one read transaction, so the load copies one state of
// it even if something writes to it meanwhile.
// Thread safety: one thread at a time.
class TLoadSource {
 public:
  // Throws std::runtime_error with a message for the user when a file
  // cannot be loaded: missing, not a database, no table, a name that
  // belongs to the server, a virtual table, a history file of a newer
  // version or without the history's tables.
  explicit TLoadSource(const std::string& path);

  db::TSqliteDb Database() const { return database_->Db(); }
  const std::vector<TSchemaObject>& Objects() const { return objects_; }

  bool HasHistory() const { return history_ != nullptr; }
  // Only when HasHistory().
  db::TSqliteDb History() const { return history_->Db(); }
  const std::string& HistoryPath() const { return historyPath_; }

 private:
  std::unique_ptr<db::TSqliteFile> database_;
  std::unique_ptr<db::TTransaction> databaseRead_;
  std::vector<TSchemaObject> objects_;
  std::string historyPath_;
  std::unique_ptr<db::TSqliteFile> history_;
  std::unique_ptr<db::TTransaction> historyRead_;
};

// What a load selects from the history file's tables, column for column
// what it inserts into the cluster's.
inline constexpr char kEntryColumns[] = "id, at, user, client, document, action, tbl, undo_of";
inline constexpr char kEntryRowColumns[] = "entry, seq, tbl, key_before, key_after, before, after";

}  // namespace vintrel::clusterdata
