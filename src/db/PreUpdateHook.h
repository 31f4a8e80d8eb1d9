#pragma once

#include <string_view>

#include "db/SqliteDb.h"
#include "db/SqliteValue.h"

namespace vintrel::db {

// One row that a statement is about to change, as SQLite's pre-update hook
// reports it: the old values for an update or a delete, the new ones for an
// insert or an update, by column position. Valid only inside the call.
class TPreUpdateRow {
 public:
  enum class EChange { Insert, Update, Delete };

  TPreUpdateRow(sqlite3* db, EChange change, const char* schema, const char* table)
      : db_(db), change_(change), schema_(schema), table_(table) {}

  EChange Change() const { return change_; }
  bool HasOld() const { return change_ != EChange::Insert; }
  bool HasNew() const { return change_ != EChange::Delete; }
  // "main", or the name under which the changed file is attached.
  std::string_view Schema() const { return schema_; }
  std::string_view Table() const { return table_; }
  int ColumnCount() const;
  TSqliteValue Old(int column) const;
  TSqliteValue New(int column) const;

 private:
  sqlite3* db_;
  EChange change_;
  const char* schema_;
  const char* table_;
};

// Told of every row change on a connection before it is made. SQLite calls
// it in the middle of a statement, which cannot fail from here: the
// listener must not throw.
class TPreUpdateListener {
 public:
  virtual void OnPreUpdate(const TPreUpdateRow& row) noexcept = 0;

 protected:
  ~TPreUpdateListener() = default;
};

// Makes listener the connection's one pre-update listener; nullptr removes
// it. The listener must outlive its place on the connection.
// Thread safety: the connection's thread.
void SetPreUpdateListener(TSqliteDb db, TPreUpdateListener* listener);

}  // namespace vintrel::db
