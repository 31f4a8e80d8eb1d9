/*
 * Connects SQLite's pre-update hook to a TPreUpdateListener. The C callback turns SQLite's
 * operation code into an EChange, wraps the connection and names in a TPreUpdateRow and passes it
 * to the listener. The row's accessors then read old and new values through the connection while
 * that callback runs.
 */
#include "db/PreUpdateHook.h"

#include <sqlite3.h>

namespace vintrel::db {

namespace {

void OnPreUpdate(void* listener, sqlite3* db, int operation, const char* schema, const char* table,
                 sqlite3_int64 /*oldKey*/, sqlite3_int64 /*newKey*/) {
  // Any code other than insert or delete counts as an update.
  const TPreUpdateRow::EChange change = operation == SQLITE_INSERT   ? TPreUpdateRow::EChange::Insert
                                        : operation == SQLITE_DELETE ? TPreUpdateRow::EChange::Delete
                                                                     : TPreUpdateRow::EChange::Update;
  static_cast<TPreUpdateListener*>(listener)->OnPreUpdate(TPreUpdateRow(db, change, schema, table));
}

}  // namespace

int TPreUpdateRow::ColumnCount() const { return sqlite3_preupdate_count(db_); }

TSqliteValue TPreUpdateRow::Old(int column) const {
  sqlite3_value* value = nullptr;
  // The return code is ignored; value starts as nullptr so a refused call, such as Old on an
  // insert, leaves no garbage behind.
  sqlite3_preupdate_old(db_, column, &value);
  return TSqliteValue(value);
}

TSqliteValue TPreUpdateRow::New(int column) const {
  sqlite3_value* value = nullptr;
  sqlite3_preupdate_new(db_, column, &value);
  return TSqliteValue(value);
}

void SetPreUpdateListener(TSqliteDb db, TPreUpdateListener* listener) {
  if (listener == nullptr) {
    sqlite3_preupdate_hook(db.Handle(), nullptr, nullptr);
  } else {
    // The listener is the hook's context pointer, cast back in OnPreUpdate; this replaces any hook
    // set before.
    sqlite3_preupdate_hook(db.Handle(), &OnPreUpdate, listener);
  }
}

}  // namespace vintrel::db
