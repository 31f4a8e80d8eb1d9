/*
 * Opens the database file for a load read-only, under a deferred transaction that lasts as long as
 * the object, and reads its schema objects. It then rejects server-owned names, virtual tables and
 * a file with no table. A history file in the same folder is opened the same way, version-checked
 * and probed with the column lists a copy will select. A history file that holds neither history
 * table counts as no history.
 */
#include "clusterdata/LoadSource.h"

#include <filesystem>
#include <stdexcept>

#include "db/FDException.h"
#include "db/SqliteStatement.h"
#include "history/HistoryFile.h"
#include "history/HistorySchema.h"

namespace vintrel::clusterdata {

namespace {

namespace fs = std::filesystem;

constexpr char kOwner[] = "Cluster data";

// The error_code overloads do not throw, and a failed check reads as false, so a path that cannot
// be examined is reported as missing.
std::unique_ptr<db::TSqliteFile> OpenExistingFile(const std::string& path) {
  std::error_code error;
  if (!fs::exists(path, error)) throw std::runtime_error(path + " does not exist");
  if (!fs::is_regular_file(path, error)) throw std::runtime_error(path + " is not a file");
  return std::make_unique<db::TSqliteFile>(path, db::TSqliteFile::EAccess::ReadOnly);
}

bool HasTable(db::TSqliteDb db, const char* name) {
  db::TSqliteStatement select(db, "select 1 from sqlite_schema where type = 'table' and name = ?", kOwner);
  select.BindText(1, name);
  return select.Step();
}

}  // namespace

TLoadSource::TLoadSource(const std::string& path) {
  try {
    database_ = OpenExistingFile(path);
    databaseRead_ = std::make_unique<db::TTransaction>(database_->Db(), db::TTransaction::EKind::Deferred);
    objects_ = ReadSchemaObjects(database_->Db());
  } catch (const db::EFDException& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  // An index, view or trigger alone does not count; only a row of type table does.
  bool anyTable = false;
  for (const TSchemaObject& object : objects_) {
    if (IsServerObjectName(object.name)) {
      throw std::runtime_error(path + " holds the " + object.type + " " + object.name + ": names beginning with " +
                               kServerObjectPrefix + " belong to the server in a cluster");
    }
    if (IsVirtualTable(object)) {
      throw std::runtime_error(path + " holds the virtual table " + object.name +
                               ", which cannot be loaded; copy its rows to an ordinary table first");
    }
    anyTable = anyTable || object.type == "table";
  }
  if (!anyTable) throw std::runtime_error(path + " holds no table: there is nothing to load");

  // The history file is looked for beside the database; for a bare name such as data.db the parent
  // path is empty, so it is looked for in the current folder.
  const fs::path historyPath = fs::path(path).parent_path() / history::kHistoryFileName;
  std::error_code error;
  // No history file, or one whose existence cannot be checked, means the load has no history.
  if (!fs::exists(historyPath, error)) return;
  historyPath_ = historyPath.string();
  try {
    history_ = OpenExistingFile(historyPath_);
    historyRead_ = std::make_unique<db::TTransaction>(history_->Db(), db::TTransaction::EKind::Deferred);
    db::TSqliteStatement version(history_->Db(), "pragma user_version", kOwner);
    const std::int64_t number = version.Step() ? version.ColumnInt64(0) : 0;
    if (number > history::kHistorySchemaVersion) {
      throw std::runtime_error(historyPath_ + " has schema version " + std::to_string(number) +
                               "; this tool knows version " + std::to_string(history::kHistorySchemaVersion) +
                               " and earlier");
    }
    const bool entries = HasTable(history_->Db(), history::kEntryTable);
    const bool entryRows = HasTable(history_->Db(), history::kEntryRowTable);
    if (!entries && !entryRows) {
      // An empty file, as a server leaves one it could not fill: no history.
      historyRead_.reset();
      // history_ goes after historyRead_, so the transaction ends before the file it reads;
      // historyPath_ is cleared so HistoryPath() reads empty.
      history_.reset();
      historyPath_.clear();
      return;
    }
    // Exactly one of the two tables is present, so the file is neither empty nor complete.
    if (!entries || !entryRows) {
      throw std::runtime_error(historyPath_ + " lacks the table " +
                               (entries ? history::kEntryRowTable : history::kEntryTable));
    }
    // The columns the copy reads are there.
    db::TSqliteStatement(history_->Db(), std::string("select ") + kEntryColumns + " from " + history::kEntryTable,
                         kOwner);
    // Like the statement above, this one is built and never stepped; building it is the whole
    // check.
    db::TSqliteStatement(history_->Db(), std::string("select ") + kEntryRowColumns + " from " + history::kEntryRowTable,
                         kOwner);
  } catch (const db::EFDException& error) {
    // historyPath_ is still set on this path, so the message names the history file.
    throw std::runtime_error(historyPath_ + ": " + error.what());
  }
}

}  // namespace vintrel::clusterdata
