#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

namespace vintrel::tools {

// Small owning wrappers and helpers over sqlite3 for the command-line tools;
// every failure throws std::runtime_error with the engine's message.

struct TCloseDb {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct TFinalize {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using TDb = std::unique_ptr<sqlite3, TCloseDb>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

// Opens an existing file with the flags given (never SQLITE_OPEN_CREATE
// unless asked for).
TDb OpenDatabase(const std::string& path, int flags);

[[noreturn]] void Fail(sqlite3* db);
void Exec(sqlite3* db, const char* sql);
TStatement Prepare(sqlite3* db, const std::string& sql);
void BindText(sqlite3* db, sqlite3_stmt* statement, int position, const std::string& text);
// Runs a statement that returns no rows, then resets it for the next values.
void StepAndReset(sqlite3* db, sqlite3_stmt* statement);
// A column's text; NULL reads as "".
std::string ColumnText(sqlite3_stmt* statement, int column);

}  // namespace vintrel::tools
