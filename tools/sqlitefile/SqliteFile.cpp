/*
 * Wraps the sqlite3 calls the tools use: any non-success result becomes a std::runtime_error with
 * the engine's message, and handles come back owned by types that close or finalize them.
 */
#include "sqlitefile/SqliteFile.h"

#include <stdexcept>

namespace vintrel::tools {

TDb OpenDatabase(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the check, so a handle sqlite3 returns even on failure is still closed; without
  // one, the result code's generic text is used.
  TDb db(raw);
  if (rc != SQLITE_OK) throw std::runtime_error(db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
  return db;
}

void Fail(sqlite3* db) { throw std::runtime_error(sqlite3_errmsg(db)); }

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db);
}

TStatement Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) Fail(db);
  return TStatement(raw);
}

void BindText(sqlite3* db, sqlite3_stmt* statement, int position, const std::string& text) {
  // SQLITE_TRANSIENT makes sqlite copy the bytes, so the text need not outlive the binding.
  if (sqlite3_bind_text(statement, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    Fail(db);
  }
}

void StepAndReset(sqlite3* db, sqlite3_stmt* statement) {
  if (sqlite3_step(statement) != SQLITE_DONE) Fail(db);
  sqlite3_reset(statement);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return "";
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
  return std::string(reinterpret_cast<const char*>(text), size);
}

}  // namespace vintrel::tools
