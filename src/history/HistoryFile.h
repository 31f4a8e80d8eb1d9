#pragma once

#include <string>

struct sqlite3;

namespace vintrel::history {

// The schema name under which the history file is attached.
inline constexpr char kHistorySchema[] = "history";
// The history file's name, beside the user's database file.
inline constexpr char kHistoryFileName[] = "History.db3";
// The schema version this server writes (PRAGMA history.user_version).
inline constexpr int kHistorySchemaVersion = 1;

// The history file's path: kHistoryFileName in the folder of the
// connection's main database file.
std::string HistoryFilePath(sqlite3* db);

// Attaches the history file to the connection unless it is attached
// already, creating the file and its tables on first use. A file of a
// newer schema version is refused. On failure nothing stays attached, so
// the next change tries again. Outside a transaction only.
// Thread safety: the connection's thread.
void EnsureHistoryAttached(sqlite3* db);

}  // namespace vintrel::history
