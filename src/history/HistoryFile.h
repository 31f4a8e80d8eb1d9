#pragma once

#include <string>

#include "db/SqliteDb.h"

namespace vintrel::history {

// The schema name under which the history file is attached.
inline constexpr char kHistorySchema[] = "history";
// The history file's name, beside the user's database file.
inline constexpr char kHistoryFileName[] = "History.db3";
// The schema version this server writes (PRAGMA history.user_version).
inline constexpr int kHistorySchemaVersion = 1;

// The statement text of the history's tables for this connection: as it
// stands ("history.entry") on a local file, with the history's names in a
// remote database ("_vintrel_entry", InDatabaseHistory.h).
std::string HistorySql(db::TSqliteDb db, std::string sql);

// The history file's path: kHistoryFileName in the folder of the
// connection's main database file.
std::string HistoryFilePath(db::TSqliteDb db);

// Attaches the history file to the connection unless the file at its path
// is attached already, creating the file and its tables on first use. A
// file removed or replaced since it was attached is detached and the one
// now at the path attached, so every session follows the same file. A file
// of a newer schema version is refused. On a remote database the history's
// tables in that database are made ready instead. On failure nothing stays attached,
// so the next change tries again, and the message names the file. Outside
// a transaction only.
// Thread safety: the connection's thread.
void EnsureHistoryAttached(db::TSqliteDb db);

// Inside a change's write transaction: refuses a file of a newer schema
// version and completes one of an older version (another server may have
// written or replaced the file since it was attached).
void GuardHistorySchema(db::TSqliteDb db);

// The message of a failure in the history file, naming the file; "database
// is locked" stays as SQLite says it.
std::string HistoryFailureText(db::TSqliteDb db, const std::string& message);

}  // namespace vintrel::history
