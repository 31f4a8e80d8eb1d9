/*
 * Turns the dumped bytes of the cluster's database into Mydata.db3 and History.db3 in a folder.
 * WriteDumpFiles writes the bytes, and the WAL beside them, to a scratch file and opens it with
 * SQLite. It folds the WAL in and switches to a rollback journal, then copies the history into a
 * second scratch file attached as "history". It then drops the server's objects, vacuums and
 * checks integrity. TPlacement then moves both scratch files to their names, and SyncFolder makes
 * the new names durable. CheckTargets runs in CheckDumpFolder before the cluster is asked and
 * again before writing.
 */
#include "clusterdata/DumpFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "clusterdata/LoadSource.h"
#include "clusterdata/SchemaObjects.h"
#include "clusterdata/ScratchFile.h"
#include "db/FDException.h"
#include "db/SqliteFile.h"
#include "db/SqliteStatement.h"
#include "db/Transaction.h"
#include "history/HistoryFile.h"
#include "history/HistorySchema.h"
#include "system/FileDescriptor.h"
#include "system/SystemError.h"

namespace vintrel::clusterdata {

namespace {

namespace fs = std::filesystem;

constexpr char kOwner[] = "Cluster data";

const std::string kServerEntryTable = std::string(kServerObjectPrefix) + history::kEntryTable;
const std::string kServerEntryRowTable = std::string(kServerObjectPrefix) + history::kEntryRowTable;

void WriteFile(const std::string& path, std::string_view bytes) {
  // Created with mode 0600; O_TRUNC empties any file left at that path.
  system::TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file.Valid()) throw system::SystemError("cannot write " + path);
  // fsync puts the bytes on disk before SQLite opens the file and before its name is made visible.
  if (!system::WriteAll(file.Get(), bytes) || ::fsync(file.Get()) != 0) {
    throw system::SystemError("cannot write " + path);
  }
}

std::string OneText(db::TSqliteDb db, const std::string& sql) {
  db::TSqliteStatement statement(db, sql, kOwner);
  // Both helpers read only the first row, giving an empty string or 0 when there is none.
  return statement.Step() ? statement.ColumnText(0) : std::string();
}

std::int64_t OneNumber(db::TSqliteDb db, const std::string& sql) {
  db::TSqliteStatement statement(db, sql, kOwner);
  return statement.Step() ? statement.ColumnInt64(0) : 0;
}

void Run(db::TSqliteDb db, const std::string& sql) { db::TSqliteStatement(db, sql, kOwner).RunToEnd(); }

void CheckIntegrity(db::TSqliteDb db, const std::string& schema, const std::string& what) {
  // integrity_check yields the single row "ok" when it finds nothing; otherwise its first message
  // is reported.
  const std::string result = OneText(db, "pragma " + schema + ".integrity_check");
  if (result != "ok") throw std::runtime_error(what + " fails SQLite's integrity check: " + result);
}

bool HasTable(db::TSqliteDb db, const std::string& name) {
  // The "main." qualifier keeps a table of the same name in the attached history from matching.
  db::TSqliteStatement select(db, "select 1 from main.sqlite_schema where type = 'table' and name = ?", kOwner);
  select.BindText(1, name);
  return select.Step();
}

// The history file: the tables of version 1 filled from the server's
// tables, the sequence of entry ids included (ids are never reused).
std::int64_t WriteHistory(db::TSqliteDb db, const std::string& path) {
  {
    db::TSqliteStatement attach(db, "attach database ? as history", kOwner);
    attach.BindText(1, path);
    // ATTACH creates the scratch file if it does not exist yet.
    attach.RunToEnd();
  }
  std::int64_t entries = 0;
  {
    // Immediate takes the write lock at once, so the whole copy happens under one lock.
    db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
    for (const std::string& sql : history::HistoryFileStatements(history::kHistorySchema)) Run(db, sql);
    // The file's tables are always created, but without both server tables they stay empty and the
    // count stays 0.
    if (HasTable(db, kServerEntryTable) && HasTable(db, kServerEntryRowTable)) {
      Run(db, std::string("insert into history.") + history::kEntryTable + "(" + kEntryColumns + ") select " +
                  kEntryColumns + " from main." + kServerEntryTable + " order by id");
      Run(db, std::string("insert into history.") + history::kEntryRowTable + "(" + kEntryRowColumns + ") select " +
                  kEntryRowColumns + " from main." + kServerEntryRowTable + " order by entry, seq");
      for (const TSequence& sequence : ReadSequences(db)) {
        if (sequence.table != kServerEntryTable) continue;
        // A delete followed by an insert, since sqlite_sequence allows duplicate names. It runs
        // only when the database holds a sequence for the server's entry table.
        Run(db, std::string("delete from history.sqlite_sequence where name = '") + history::kEntryTable + "'");
        db::TSqliteStatement insert(db, "insert into history.sqlite_sequence(name, seq) values(?, ?)", kOwner);
        insert.BindText(1, history::kEntryTable);
        insert.BindInt64(2, sequence.value);
        insert.RunToEnd();
      }
      entries = OneNumber(db, std::string("select count(*) from history.") + history::kEntryTable);
    }
    transaction.Commit();
  }
  // Checked after the commit, then detached so that the history file is closed before it is moved.
  CheckIntegrity(db, "history", "the history");
  Run(db, "detach database history");
  return entries;
}

// Drops every object of the server (its history tables, the triggers that
// capture row images, their indexes) and gives their pages back.
void DropServerObjects(db::TSqliteDb db) {
  {
    db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
    struct TObject {
      std::string type;
      std::string name;
    };
    std::vector<TObject> objects;
    {
      // Triggers and views before the indexes and tables they may name.
      db::TSqliteStatement select(db,
                                  "select type, name from main.sqlite_schema"
                                  " where name like ? escape '\\' and type in ('trigger', 'view', 'index', 'table')"
                                  " order by case type when 'trigger' then 0 when 'view' then 1 when 'index' then 2"
                                  " else 3 end, rowid",
                                  kOwner);
      std::string pattern;
      // The prefix's '_' would match any character in LIKE, so each one is escaped. For example,
      // "_vintrel_" becomes "\_vintrel\_%".
      for (char c : std::string(kServerObjectPrefix)) pattern += c == '_' ? std::string("\\_") : std::string(1, c);
      select.BindText(1, pattern + "%");
      while (select.Step()) objects.push_back({select.ColumnText(0), select.ColumnText(1)});
    }
    for (const TObject& object : objects) {
      // An index goes with its table when that was dropped first.
      Run(db, "drop " + object.type + " if exists main." + QuoteIdentifier(object.name));
    }
    transaction.Commit();
  }
  // VACUUM cannot run inside a transaction, so it follows the commit; it rebuilds the file without
  // the freed pages.
  Run(db, "vacuum");
}

// Puts the scratch files at their final names. Without replace it links them, so an existing file
// is never overwritten, and it records each link. Unless Done was called, the destructor unlinks
// those targets again.
class TPlacement {
 public:
  explicit TPlacement(bool replace) : replace_(replace) {}
  ~TPlacement() {
    // A file linked in before a later one failed goes again.
    if (!done_) {
      for (const std::string& path : linked_) ::unlink(path.c_str());
    }
  }

  void Place(TScratchFile& scratch, const std::string& target) {
    if (replace_) {
      // rename replaces the target in one step, and nothing is recorded for it, so the destructor
      // leaves it in place.
      if (::rename(scratch.Path().c_str(), target.c_str()) != 0) throw system::SystemError("cannot write " + target);
      scratch.Moved();
      return;
    }
    // link() never replaces a file: one that appeared meanwhile stays.
    if (::link(scratch.Path().c_str(), target.c_str()) != 0) {
      // EEXIST means a file appeared at the target after CheckTargets passed.
      if (errno == EEXIST) throw std::runtime_error(target + " already exists; give --force to replace it");
      throw system::SystemError("cannot write " + target);
    }
    linked_.push_back(target);
  }
  void Done() { done_ = true; }

 private:
  bool replace_;
  bool done_ = false;
  std::vector<std::string> linked_;
};

void SyncFolder(const std::string& folder) {
  system::TFileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Syncing the folder makes the new names durable, not just the file contents.
  if (!directory.Valid() || ::fsync(directory.Get()) != 0) throw system::SystemError("cannot sync " + folder);
}

void CheckTargets(const std::vector<std::string>& targets, bool replace) {
  std::error_code error;
  for (const std::string& target : targets) {
    // A -wal, -journal or -shm file beside a target is refused even with --force. symlink_status
    // counts a dangling symlink as present.
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
      if (fs::exists(fs::symlink_status(target + suffix, error))) {
        throw std::runtime_error(target + suffix + " exists: a server may be using " + target +
                                 "; dump into another folder");
      }
    }
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status)) continue;
    if (!replace) throw std::runtime_error(target + " already exists; give --force to replace it");
    // With --force, only a regular file may be replaced; a folder or symlink is refused.
    if (!fs::is_regular_file(status)) throw std::runtime_error(target + " is not a file; it was left as it is");
  }
}

std::string DatabaseTarget(const std::string& folder) { return (fs::path(folder) / kClusterDatabaseName).string(); }
std::string HistoryTarget(const std::string& folder) { return (fs::path(folder) / history::kHistoryFileName).string(); }

}  // namespace

void CheckDumpFolder(const std::string& folder, bool replace) {
  std::error_code error;
  // The error_code overload makes an unreadable path count as missing instead of throwing a
  // filesystem_error.
  if (!fs::is_directory(folder, error)) throw std::runtime_error("the folder " + folder + " does not exist");
  CheckTargets({DatabaseTarget(folder), HistoryTarget(folder)}, replace);
}

TDumpSummary WriteDumpFiles(std::string_view database, std::string_view wal, const std::string& folder, bool replace) {
  // Checked again because the folder may have changed while the cluster was dumping.
  CheckDumpFolder(folder, replace);
  TDumpSummary summary;
  summary.databasePath = DatabaseTarget(folder);
  summary.historyPath = HistoryTarget(folder);

  TScratchFile databaseScratch(folder, kClusterDatabaseName);
  TScratchFile historyScratch(folder, history::kHistoryFileName);
  WriteFile(databaseScratch.Path(), database);
  // The WAL gets the scratch path plus "-wal", where SQLite looks for it on open. An empty WAL
  // writes no file.
  if (!wal.empty()) WriteFile(databaseScratch.Path() + "-wal", wal);
  try {
    db::TSqliteFile file(databaseScratch.Path(), db::TSqliteFile::EAccess::ReadWrite);
    const db::TSqliteDb db = file.Db();
    // The WAL's pages into the file, then the file on its own: the server
    // keeps its database with a rollback journal.
    {
      db::TSqliteStatement checkpoint(db, "pragma wal_checkpoint(truncate)", kOwner);
      // The first column of wal_checkpoint is the busy flag; nonzero means the WAL was not fully
      // written back.
      if (checkpoint.Step() && checkpoint.ColumnInt64(0) != 0) {
        throw std::runtime_error("the dumped WAL could not be written into the database");
      }
    }
    const std::string mode = OneText(db, "pragma journal_mode = delete");
    if (mode != "delete") throw std::runtime_error("the dumped database stays in journal mode " + mode);
    summary.historyEntries = WriteHistory(db, historyScratch.Path());
    // Runs after WriteHistory, which still reads the server's tables.
    DropServerObjects(db);
    CheckIntegrity(db, "main", "the database");
    summary.tables = OneNumber(db,
                               "select count(*) from sqlite_schema where type = 'table'"
                               " and name not like 'sqlite\\_%' escape '\\'");
    // Closed before the files are moved, so no connection holds them at their new names.
    file.Close();
  } catch (const db::EFDException& failure) {
    // Only EFDException is rephrased; other errors pass as they are.
    throw std::runtime_error(std::string("the dumped database cannot be used: ") + failure.what());
  }

  // History goes first and the database second. If the second link or the folder sync throws, the
  // destructor unlinks the history link.
  TPlacement placement(replace);
  placement.Place(historyScratch, summary.historyPath);
  placement.Place(databaseScratch, summary.databasePath);
  SyncFolder(folder);
  // Called only after the sync; from here on the destructor removes nothing.
  placement.Done();
  return summary;
}

}  // namespace vintrel::clusterdata
