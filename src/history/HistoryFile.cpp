#include "history/HistoryFile.h"

#include <filesystem>
#include <stdexcept>

#include "db/FDException.h"
#include "db/SqliteStatement.h"
#include "db/Transaction.h"
#include "history/HistorySchema.h"
#include "history/InDatabaseHistory.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

void Run(db::TSqliteDb db, const std::string& sql) {
  db::TSqliteStatement statement(db, sql, kOwner);
  statement.RunToEnd();
}

int UserVersion(db::TSqliteDb db) {
  if (db.IsRemote()) return InDatabaseHistoryVersion(db);
  db::TSqliteStatement statement(db, "pragma history.user_version", kOwner);
  return statement.Step() ? static_cast<int>(statement.ColumnInt64(0)) : 0;
}

// Creates what a file of an older version lacks, in the caller's write
// transaction; refuses a file of a newer version.
void UpgradeSchemaInTransaction(db::TSqliteDb db) {
  const int version = UserVersion(db);
  if (version > kHistorySchemaVersion) {
    throw db::EFDException(std::string(kHistoryFileName) + " has schema version " + std::to_string(version) +
                           "; this server knows version " + std::to_string(kHistorySchemaVersion) + " and earlier");
  }
  if (version < kHistorySchemaVersion) {
    if (db.IsRemote()) throw db::EFDException("The history tables of the database are missing");
    for (const std::string& sql : HistoryFileStatements(kHistorySchema)) Run(db, sql);
  }
}

void CreateSchema(db::TSqliteDb db) {
  // Another session may create it at the same moment: the transaction makes
  // that one wait for nobody; it fails at once and tries again next time.
  db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
  UpgradeSchemaInTransaction(db);
  transaction.Commit();
}

}  // namespace

std::string HistorySql(db::TSqliteDb db, std::string sql) {
  if (!db.IsRemote()) return sql;
  static constexpr std::string_view kLocal = "history.";
  for (std::size_t at = sql.find(kLocal); at != std::string::npos; at = sql.find(kLocal, at)) {
    sql.replace(at, kLocal.size(), kOwnPrefix);
    at += sizeof kOwnPrefix - 1;
  }
  return sql;
}

std::string HistoryFilePath(db::TSqliteDb db) {
  const std::filesystem::path folder = std::filesystem::path(db.FileName("main").value_or("")).parent_path();
  return (folder / kHistoryFileName).string();
}

void EnsureHistoryAttached(db::TSqliteDb db) {
  if (db.IsRemote()) return EnsureInDatabaseHistory(db);
  try {
    if (db.FileName(kHistorySchema)) {
      if (!db.FileHasMoved(kHistorySchema)) return;
      // Every connection follows the file at the path, so that all sessions
      // write and read one history.
      db.Exec("detach database history");
    }
    {
      db::TSqliteStatement attach(db, "attach database ? as history", kOwner);
      const std::string path = HistoryFilePath(db);
      attach.BindText(1, path);
      attach.RunToEnd();
    }
    try {
      // A change and its entry commit together only with a rollback journal
      // in both files (SQLite then commits through a super-journal).
      Run(db, "pragma history.journal_mode = delete");
      Run(db, "pragma history.synchronous = full");
      const int version = UserVersion(db);
      if (version != kHistorySchemaVersion) CreateSchema(db);
    } catch (...) {
      db.TryExec("detach database history");
      throw;
    }
  } catch (const db::EFDException& error) {
    throw db::EFDException(HistoryFailureText(db, error.what()));
  }
}

void GuardHistorySchema(db::TSqliteDb db) {
  try {
    UpgradeSchemaInTransaction(db);
  } catch (const db::EDatabaseUnavailable&) {
    throw;  // a cluster without a leader: its type tells the reply
  } catch (const db::EOutcomeUnknown&) {
    throw;
  } catch (const db::EFDException& error) {
    throw db::EFDException(HistoryFailureText(db, error.what()));
  }
}

std::string HistoryFailureText(db::TSqliteDb db, const std::string& message) {
  if (db.IsRemote()) return message;
  // A busy file keeps SQLite's text: the front end knows it and tries again.
  if (message.rfind("database is locked", 0) == 0 || message.rfind("database table is locked", 0) == 0) {
    return message;
  }
  const std::string path = HistoryFilePath(db);
  if (message.find(path) != std::string::npos) return message;
  return "The history file " + path + " cannot be used: " + message;
}

}  // namespace vintrel::history
