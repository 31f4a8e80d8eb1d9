#include "history/HistoryFile.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "db/FDException.h"
#include "db/SqliteStatement.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// Version 1. Images are blobs in the form of RowImage.h; keys are the text
// of a row's key column(s), for the filters of the reader.
constexpr const char* kSchemaStatements[] = {
    "create table if not exists history.entry("
    " id integer primary key autoincrement,"
    " at text not null,"
    " user text not null,"
    " client text not null,"
    " document text not null,"
    " action text not null,"
    " tbl text not null,"
    " undo_of integer)",
    "create table if not exists history.entry_row("
    " entry integer not null,"
    " seq integer not null,"
    " tbl text not null,"
    " key_before text,"
    " key_after text,"
    " before blob,"
    " after blob,"
    " primary key(entry, seq)) without rowid",
    "create index if not exists history.entry_row_key_before on entry_row(tbl collate nocase, key_before)"
    " where key_before is not null",
    "create index if not exists history.entry_row_key_after on entry_row(tbl collate nocase, key_after)"
    " where key_after is not null",
    "pragma history.user_version = 1",
};

void Run(sqlite3* db, const std::string& sql) {
  db::TSqliteStatement statement(db, sql, kOwner);
  statement.RunToEnd();
}

int UserVersion(sqlite3* db) {
  db::TSqliteStatement statement(db, "pragma history.user_version", kOwner);
  return statement.Step() ? sqlite3_column_int(statement.Handle(), 0) : 0;
}

// Creates what a file of an older version lacks, in the caller's write
// transaction; refuses a file of a newer version.
void UpgradeSchemaInTransaction(sqlite3* db) {
  const int version = UserVersion(db);
  if (version > kHistorySchemaVersion) {
    throw db::EFDException(std::string(kHistoryFileName) + " has schema version " + std::to_string(version) +
                           "; this server knows version " + std::to_string(kHistorySchemaVersion) + " and earlier");
  }
  if (version < kHistorySchemaVersion) {
    for (const char* sql : kSchemaStatements) Run(db, sql);
  }
}

void CreateSchema(sqlite3* db) {
  // Another session may create it at the same moment: the transaction makes
  // that one wait for nobody; it fails at once and tries again next time.
  Run(db, "begin immediate");
  try {
    UpgradeSchemaInTransaction(db);
    Run(db, "commit");
  } catch (...) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    throw;
  }
}

// Whether the path of the attached file now names another file or none
// (removed, or replaced by a move or a copy to a new file). SQLite compares
// the path's inode with the open file's; while the connection holds the old
// file open its inode stays in use, so a new file cannot share it.
bool AttachedFileMoved(sqlite3* db) {
  int moved = 0;
  return sqlite3_file_control(db, kHistorySchema, SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

void Detach(sqlite3* db) {
  if (sqlite3_exec(db, "detach database history", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw db::EFDException(sqlite3_errmsg(db));
  }
}

}  // namespace

std::string HistoryFilePath(sqlite3* db) {
  const char* mainFile = sqlite3_db_filename(db, "main");
  const std::filesystem::path folder = std::filesystem::path(mainFile != nullptr ? mainFile : "").parent_path();
  return (folder / kHistoryFileName).string();
}

void EnsureHistoryAttached(sqlite3* db) {
  try {
    if (sqlite3_db_filename(db, kHistorySchema) != nullptr) {
      if (!AttachedFileMoved(db)) return;
      // Every connection follows the file at the path, so that all sessions
      // write and read one history.
      Detach(db);
    }
    {
      db::TSqliteStatement attach(db, "attach database ? as history", kOwner);
      const std::string path = HistoryFilePath(db);
      sqlite3_bind_text(attach.Handle(), 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
      attach.RunToEnd();
    }
    try {
      // A change and its entry commit together only with a rollback journal
      // in both files (the engine then commits through a super-journal).
      Run(db, "pragma history.journal_mode = delete");
      Run(db, "pragma history.synchronous = full");
      const int version = UserVersion(db);
      if (version != kHistorySchemaVersion) CreateSchema(db);
    } catch (...) {
      sqlite3_exec(db, "detach database history", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const db::EFDException& error) {
    throw db::EFDException(HistoryFailureText(db, error.what()));
  }
}

void GuardHistorySchema(sqlite3* db) {
  try {
    UpgradeSchemaInTransaction(db);
  } catch (const db::EFDException& error) {
    throw db::EFDException(HistoryFailureText(db, error.what()));
  }
}

std::string HistoryFailureText(sqlite3* db, const std::string& message) {
  // A busy file keeps SQLite's text: the front end knows it and tries again.
  if (message.rfind("database is locked", 0) == 0 || message.rfind("database table is locked", 0) == 0) {
    return message;
  }
  const std::string path = HistoryFilePath(db);
  if (message.find(path) != std::string::npos) return message;
  return "The history file " + path + " cannot be used: " + message;
}

}  // namespace vintrel::history
