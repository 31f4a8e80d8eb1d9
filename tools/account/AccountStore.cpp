#include "account/AccountStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/FDException.h"
#include "db/SqliteFile.h"
#include "db/SqliteStatement.h"
#include "db/Transaction.h"
#include "password/PasswordHash.h"
#include "text/TextUtil.h"

namespace vintrel::account {

namespace {

constexpr char kOwner[] = "Account";

// A running server holds its locks for milliseconds; waiting this long
// keeps the tool from failing with "database is locked" at a bad moment.
constexpr int kBusyTimeoutMs = 5000;

db::TSqliteFile OpenExisting(const std::string& path, db::TSqliteFile::EAccess access) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error(path + " does not exist");
  db::TSqliteFile file(path, access);
  file.Db().SetBusyTimeout(kBusyTimeoutMs);
  return file;
}

// The names of Manage's columns; a clear error when there is no such table.
std::vector<std::string> ManageColumns(db::TSqliteDb db, const std::string& path) {
  db::TSqliteStatement info(db, "select name from pragma_table_info('Manage')", kOwner);
  std::vector<std::string> names;
  while (info.Step()) names.push_back(info.ColumnText(0));
  if (names.empty()) throw std::runtime_error(path + " has no table Manage");
  return names;
}

bool HasColumn(const std::vector<std::string>& columns, const std::string& name) {
  for (const auto& column : columns) {
    if (text::EqualsIgnoreCase(column, name)) return true;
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

// The account row with its row id.
struct TFirstRow {
  std::int64_t rowId = 0;
  std::optional<std::string> userName;  // nullopt: Manage has no column username
  std::optional<std::string> password;  // nullopt: Manage has no column password
};

int ColumnIndex(const db::TSqliteStatement& statement, const char* name) {
  for (int i = 1; i < statement.ColumnCount(); ++i) {
    if (text::EqualsIgnoreCase(statement.ColumnName(i), name)) return i;
  }
  return -1;
}

// The same statement as the server's, with the row id in front: every index
// holds the row id, so SQLite reads Manage the same way and returns the same
// first row.
std::optional<TFirstRow> ReadFirstRow(db::TSqliteDb db, const std::vector<std::string>& columns) {
  const std::string sql = "select " + RowIdName(columns) + ",*from Manage";
  std::optional<db::TSqliteStatement> first;
  try {
    first.emplace(db, sql, kOwner);
  } catch (const db::EFDException& error) {
    if (std::string(error.what()).starts_with("no such column")) {
      throw std::runtime_error("Manage is a WITHOUT ROWID table; this tool needs a table with row ids");
    }
    throw;
  }
  if (!first->Step()) return std::nullopt;
  TFirstRow row;
  row.rowId = first->ColumnInt64(0);
  if (const int user = ColumnIndex(*first, "username"); user >= 0) row.userName = first->ColumnText(user);
  if (const int password = ColumnIndex(*first, "password"); password >= 0) row.password = first->ColumnText(password);
  return row;
}

std::string DescribePassword(const std::optional<std::string>& stored) {
  if (!stored) return "missing (Manage has no column password)";
  if (const auto params = password::ParseArgon2idHash(*stored)) {
    return "hashed (argon2id: " + std::to_string(params->memoryKiB) + " KiB, " + std::to_string(params->passes) +
           " passes, parallelism " + std::to_string(params->lanes) + ")";
  }
  return stored->empty() ? "empty" : "plain text";
}

}  // namespace

TSetPasswordResult SetAccountPassword(const std::string& path, const std::string& passwordHash,
                                      const std::optional<std::string>& userName) {
  db::TSqliteFile file = OpenExisting(path, db::TSqliteFile::EAccess::ReadWrite);
  const db::TSqliteDb db = file.Db();
  db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
  const std::vector<std::string> columns = ManageColumns(db, path);
  for (const char* needed : {"username", "password"}) {
    if (!HasColumn(columns, needed)) throw std::runtime_error("Manage has no column " + std::string(needed));
  }

  TSetPasswordResult result;
  if (const std::optional<TFirstRow> first = ReadFirstRow(db, columns)) {
    result.userName = userName ? *userName : first->userName.value_or("");
    const std::string setUser = userName ? ", username=?2" : "";
    db::TSqliteStatement update(db, "update Manage set password=?1" + setUser + " where " + RowIdName(columns) + "=?3",
                                kOwner);
    update.BindText(1, passwordHash);
    if (userName) update.BindText(2, *userName);
    update.BindInt64(3, first->rowId);
    update.RunToEnd();
  } else {
    if (!userName) throw std::runtime_error("Manage has no row; give --user NAME to add the account");
    db::TSqliteStatement insert(db, "insert into Manage(username, password) values(?1, ?2)", kOwner);
    insert.BindText(1, *userName);
    insert.BindText(2, passwordHash);
    insert.RunToEnd();
    result.userName = *userName;
    result.rowAdded = true;
  }
  transaction.Commit();
  file.Close();
  return result;
}

std::optional<TAccountRow> ShowAccount(const std::string& path) {
  db::TSqliteFile file = OpenExisting(path, db::TSqliteFile::EAccess::ReadOnly);
  const std::vector<std::string> columns = ManageColumns(file.Db(), path);
  const std::optional<TFirstRow> first = ReadFirstRow(file.Db(), columns);
  if (!first) return std::nullopt;
  return TAccountRow{first->userName.value_or(""), DescribePassword(first->password)};
}

}  // namespace vintrel::account
