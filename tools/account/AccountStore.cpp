#include "account/AccountStore.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "sqlitefile/SqliteFile.h"
#include "password/PasswordHash.h"

namespace vintrel::account {

namespace {

using namespace vintrel::tools;

// A running server holds its locks for milliseconds; waiting this long
// keeps the tool from failing with "database is locked" at a bad moment.
constexpr int kBusyTimeoutMs = 5000;

TDb OpenExisting(const std::string& path, int flags) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error(path + " does not exist");
  TDb db = OpenDatabase(path, flags);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  return db;
}

// The names of Manage's columns; a clear error when there is no such table.
std::vector<std::string> ManageColumns(sqlite3* db, const std::string& path) {
  TStatement info = Prepare(db, "select name from pragma_table_info('Manage')");
  std::vector<std::string> names;
  while (sqlite3_step(info.get()) == SQLITE_ROW) names.push_back(ColumnText(info.get(), 0));
  if (names.empty()) throw std::runtime_error(path + " has no table Manage");
  return names;
}

bool HasColumn(const std::vector<std::string>& columns, const std::string& name) {
  for (const auto& column : columns) {
    if (sqlite3_stricmp(column.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// A name for the row id that no column of Manage shadows.
std::string RowIdName(const std::vector<std::string>& columns) {
  for (const char* name : {"rowid", "_rowid_", "oid"}) {
    if (!HasColumn(columns, name)) return name;
  }
  throw std::runtime_error("the columns of Manage hide its row id; the first row cannot be told apart");
}

// The same statement as the server's, with the row id in front: every index
// holds the row id, so the engine reads Manage the same way and returns the
// same first row.
TStatement SelectFirstRow(sqlite3* db, const std::vector<std::string>& columns) {
  sqlite3_stmt* raw = nullptr;
  const std::string sql = "select " + RowIdName(columns) + ",*from Manage";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    if (message.starts_with("no such column")) {
      throw std::runtime_error("Manage is a WITHOUT ROWID table; this tool needs a table with row ids");
    }
    throw std::runtime_error(message);
  }
  return TStatement(raw);
}

int ColumnIndex(sqlite3_stmt* statement, const char* name) {
  for (int i = 1; i < sqlite3_column_count(statement); ++i) {
    if (sqlite3_stricmp(sqlite3_column_name(statement, i), name) == 0) return i;
  }
  return -1;
}

std::string DescribePassword(sqlite3_stmt* row, int column) {
  if (column < 0) return "missing (Manage has no column password)";
  const std::string stored = ColumnText(row, column);
  if (const auto params = password::ParseArgon2idHash(stored)) {
    return "hashed (argon2id: " + std::to_string(params->memoryKiB) + " KiB, " + std::to_string(params->passes) +
           " passes, parallelism " + std::to_string(params->lanes) + ")";
  }
  return stored.empty() ? "empty" : "plain text";
}

}  // namespace

TSetPasswordResult SetAccountPassword(const std::string& path, const std::string& passwordHash,
                                      const std::optional<std::string>& userName) {
  TDb db = OpenExisting(path, SQLITE_OPEN_READWRITE);
  Exec(db.get(), "begin immediate");
  const std::vector<std::string> columns = ManageColumns(db.get(), path);
  for (const char* needed : {"username", "password"}) {
    if (!HasColumn(columns, needed)) throw std::runtime_error("Manage has no column " + std::string(needed));
  }

  TSetPasswordResult result;
  TStatement first = SelectFirstRow(db.get(), columns);
  const int step = sqlite3_step(first.get());
  if (step == SQLITE_ROW) {
    const sqlite3_int64 rowId = sqlite3_column_int64(first.get(), 0);
    result.userName = userName ? *userName : ColumnText(first.get(), ColumnIndex(first.get(), "username"));
    first.reset();
    const std::string rowIdName = RowIdName(columns);
    const std::string setUser = userName ? ", username=?2" : "";
    TStatement update =
        Prepare(db.get(), "update Manage set password=?1" + setUser + " where " + rowIdName + "=?3");
    BindText(db.get(), update.get(), 1, passwordHash);
    if (userName) BindText(db.get(), update.get(), 2, *userName);
    sqlite3_bind_int64(update.get(), 3, rowId);
    StepAndReset(db.get(), update.get());
  } else if (step == SQLITE_DONE) {
    if (!userName) throw std::runtime_error("Manage has no row; give --user NAME to add the account");
    first.reset();
    TStatement insert = Prepare(db.get(), "insert into Manage(username, password) values(?1, ?2)");
    BindText(db.get(), insert.get(), 1, *userName);
    BindText(db.get(), insert.get(), 2, passwordHash);
    StepAndReset(db.get(), insert.get());
    result.userName = *userName;
    result.rowAdded = true;
  } else {
    Fail(db.get());
  }
  Exec(db.get(), "commit");
  if (sqlite3_close(db.release()) != SQLITE_OK) throw std::runtime_error("the database file could not be closed");
  return result;
}

std::optional<TAccountRow> ShowAccount(const std::string& path) {
  TDb db = OpenExisting(path, SQLITE_OPEN_READONLY);
  const std::vector<std::string> columns = ManageColumns(db.get(), path);
  TStatement first = SelectFirstRow(db.get(), columns);
  const int step = sqlite3_step(first.get());
  if (step == SQLITE_DONE) return std::nullopt;
  if (step != SQLITE_ROW) Fail(db.get());
  const int userColumn = ColumnIndex(first.get(), "username");
  return TAccountRow{userColumn < 0 ? "" : ColumnText(first.get(), userColumn),
                     DescribePassword(first.get(), ColumnIndex(first.get(), "password"))};
}

}  // namespace vintrel::account
