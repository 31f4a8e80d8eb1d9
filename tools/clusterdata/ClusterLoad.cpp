/*
 * Copies a SQLite file, and its history file when there is one, into the cluster's empty database
 * through a connection to the leader. TLoad::Run fixes the order. First, one transaction checks
 * that the database is empty and creates all tables. Then every table's rows and the history rows
 * go through TRowCopy, the AUTOINCREMENT sequences are set, and indexes, views and triggers
 * follow. The tables and views created are recorded, so on failure FailureText can drop them again
 * and say in its message what the database holds afterwards.
 */
#include "clusterdata/ClusterLoad.h"

#include <stdexcept>
#include <vector>

#include "clusterdata/LoadSource.h"
#include "clusterdata/RowCopy.h"
#include "clusterdata/SchemaObjects.h"
#include "db/SqliteStatement.h"
#include "history/HistorySchema.h"

namespace vintrel::clusterdata {

namespace {

constexpr char kOwner[] = "Cluster data";

// In the cluster the history tables carry the server's prefix, while the history file keeps the
// plain names.
const std::string kEntryTable = std::string(kServerObjectPrefix) + history::kEntryTable;
const std::string kEntryRowTable = std::string(kServerObjectPrefix) + history::kEntryRowTable;

// The load refuses to start: nothing was written.
class ERefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits only at ", " exactly. For example, "id, time, user" gives {"id", "time", "user"}, but
// "a,b" stays one name.
std::vector<std::string> SplitColumns(const std::string& list) {
  std::vector<std::string> columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(", ", start);
    columns.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return columns;
    start = comma + 2;
  }
}

class TLoad {
 public:
  TLoad(const std::string& path, const TLoadSource& source, const TConnectToCluster& connect)
      : path_(path), source_(source), connect_(connect) {}

  TLoadSummary Run() {
    try {
      // This is the first call to the factory; DropCreated calls it again if this connection
      // breaks.
      cluster_ = connect_();
      // The tables fill one after another, so a row may arrive before the
      // row it refers to; the file's rows already kept their foreign keys.
      cluster_->Exec("pragma foreign_keys = off", {});
      CreateTables();
      CopyTables();
      if (source_.HasHistory()) CopyHistory();
      CopySequences();
      CreateOtherObjects();
    } catch (const ERefused&) {
      // Passed on untouched: its message already says nothing was written, and createStarted_ is
      // still false.
      throw;
    } catch (const std::exception& error) {
      throw std::runtime_error(FailureText(error.what()));
    }
    return summary_;
  }

 private:
  // Begins the first transaction, refuses a database that holds anything
  // and creates every table in it; the transaction keeps another writer
  // from filling the database between the look and the tables.
  void CreateTables() {
    cluster_->Exec("begin", {});
    const cluster::TWireRows present = cluster_->Query(
        "select name from sqlite_schema where name not like 'sqlite\\_%' escape '\\' order by rowid limit 4", {});
    if (present.rowCount > 0) {
      // Ends the transaction before throwing so the connection is not left inside it.
      cluster_->Exec("rollback", {});
      std::string names;
      for (std::size_t i = 0; i < present.rowCount && i < 3; ++i) {
        names += (i ? ", " : "") + present.cells[i].bytes;
      }
      if (present.rowCount > 3) names += ", ...";
      throw ERefused(std::string("the cluster's database ") + kClusterDatabaseName + " is not empty (it holds " +
                     names + "); load only fills an empty one. Nothing was written.");
    }
    // Set after the emptiness check and before the first create; from here on, a failure leads to
    // DropCreated.
    createStarted_ = true;
    for (const TSchemaObject& object : source_.Objects()) {
      if (object.type != "table") continue;
      cluster_->Exec(object.sql, {});
      // Each name is recorded right after its create, so a failure midway drops only what this
      // load may have made.
      createdTables_.push_back(object.name);
      ++summary_.tables;
    }
    if (source_.HasHistory()) {
      for (const std::string& sql : history::HistorySchemaStatements("", kServerObjectPrefix)) {
        cluster_->Exec(sql, {});
      }
      createdTables_.push_back(kEntryTable);
      createdTables_.push_back(kEntryRowTable);
    }
    cluster_->Exec("commit", {});
  }

  void CopyTables() {
    for (const TSchemaObject& object : source_.Objects()) {
      if (object.type != "table") continue;
      const TTableColumns table = ReadTableColumns(source_.Database(), object.name);
      std::vector<std::string> columns;
      // When a rowid name is reported, that column is listed first so the copied rows keep their
      // rowids.
      if (!table.rowidName.empty()) columns.push_back(table.rowidName);
      columns.insert(columns.end(), table.columns.begin(), table.columns.end());
      summary_.rows += Copy(source_.Database(), object.name, object.name, columns);
    }
  }

  void CopyHistory() {
    summary_.historyEntries = Copy(source_.History(), history::kEntryTable, kEntryTable, SplitColumns(kEntryColumns));
    summary_.historyRows =
        Copy(source_.History(), history::kEntryRowTable, kEntryRowTable, SplitColumns(kEntryRowColumns));
  }

  std::int64_t Copy(db::TSqliteDb from, const std::string& sourceTable, const std::string& targetTable,
                    const std::vector<std::string>& columns) {
    std::string select = "select ";
    // The same column list drives the select and the TRowCopy, so both see the columns in one
    // order.
    for (std::size_t i = 0; i < columns.size(); ++i) select += (i ? ", " : "") + QuoteIdentifier(columns[i]);
    select += " from " + QuoteIdentifier(sourceTable);
    db::TSqliteStatement rows(from, select, kOwner);
    TRowCopy copy(*cluster_, targetTable, columns);
    while (rows.Step()) copy.Add(rows);
    // Called after the last Add; Rows() is then the number copied.
    copy.Finish();
    return copy.Rows();
  }

  // AUTOINCREMENT tables go on from the largest id they ever gave, which
  // may lie above their rows' (the rows inserted above set it to those).
  void CopySequences() {
    std::vector<TSequence> sequences = ReadSequences(source_.Database());
    if (source_.HasHistory()) {
      for (TSequence& sequence : ReadSequences(source_.History())) {
        // Of the history file's sequences, only the entry table's is kept, renamed to the
        // cluster's prefixed table.
        if (sequence.table == history::kEntryTable) sequences.push_back({kEntryTable, sequence.value});
      }
    }
    if (sequences.empty()) return;
    cluster_->Exec("begin", {});
    for (const TSequence& sequence : sequences) {
      const std::vector<cluster::TWireValue> values = {cluster::TWireValue::Integer(sequence.value),
                                                       cluster::TWireValue::Text(sequence.table)};
      // sqlite_sequence has no unique constraint on name, so the code updates first and inserts
      // only when no row matched. For example, rows up to id 40 leave seq at 40; a file value of
      // 55 raises it, and the next id becomes 56.
      if (cluster_->Exec("update sqlite_sequence set seq = ? where name = ?", values).rowsAffected == 0) {
        cluster_->Exec("insert into sqlite_sequence(seq, name) values(?, ?)", values);
      }
    }
    cluster_->Exec("commit", {});
  }

  // Indexes after the rows (built once, not row by row), triggers last so
  // that none fires while the rows arrive.
  void CreateOtherObjects() {
    cluster_->Exec("begin", {});
    // The outer loop gives all indexes, then all views, then all triggers, each group in the
    // file's order.
    for (const char* type : {"index", "view", "trigger"}) {
      for (const TSchemaObject& object : source_.Objects()) {
        if (object.type != type) continue;
        cluster_->Exec(object.sql, {});
        // Views are recorded because dropping a table does not drop a view that names it.
        if (object.type == "view") createdViews_.push_back(object.name);
        ++(object.type == "index" ? summary_.indexes : object.type == "view" ? summary_.views : summary_.triggers);
      }
    }
    cluster_->Exec("commit", {});
  }

  // Drops what the load created (indexes and triggers go with their
  // tables); true when that worked and the database is empty again.
  bool DropCreated(std::string& failure) {
    try {
      // A null or broken connection is replaced, so the drop can still run after the link to the
      // leader failed.
      if (!cluster_ || cluster_->Broken()) cluster_ = connect_();
      try {
        // Ends a transaction the failure may have left open, so the drops can start their own.
        cluster_->Exec("rollback", {});
      } catch (const cluster::EClusterError& error) {
        // No transaction was open; anything else fails again below.
        if (error.Kind() != cluster::EClusterError::EKind::Sql) throw;
      }
      cluster_->Exec("begin", {});
      // Drops in reverse order of creation, views first, all in one transaction so that either all
      // of them go or none.
      for (auto view = createdViews_.rbegin(); view != createdViews_.rend(); ++view) {
        cluster_->Exec("drop view if exists " + QuoteIdentifier(*view), {});
      }
      for (auto table = createdTables_.rbegin(); table != createdTables_.rend(); ++table) {
        cluster_->Exec("drop table if exists " + QuoteIdentifier(*table), {});
      }
      cluster_->Exec("commit", {});
      return true;
    } catch (const std::exception& error) {
      failure = error.what();
      return false;
    }
  }

  std::string FailureText(const std::string& what) {
    const std::string head = "the load of " + path_ + " failed: " + what + ". ";
    // The connect or the emptiness check failed, so there is nothing to drop.
    if (!createStarted_) return head + "Nothing was written.";
    std::string dropFailure;
    if (DropCreated(dropFailure)) {
      return head + "What it had created was dropped again: the cluster's database is empty, as before.";
    }
    return head + "Dropping what it had created failed too (" + dropFailure +
           "): the cluster's database may hold part of the load. Drop its tables and views, or stop every node,"
           " empty the nodes' cluster folders and start the cluster again; load refuses a database that is not"
           " empty.";
  }

  std::string path_;
  const TLoadSource& source_;
  const TConnectToCluster& connect_;
  // Null until Run connects.
  std::unique_ptr<cluster::TClusterConnection> cluster_;
  bool createStarted_ = false;
  std::vector<std::string> createdTables_;
  std::vector<std::string> createdViews_;
  TLoadSummary summary_;
};

}  // namespace

// The source is opened before any connection is made, so its errors can only mean that nothing was
// written.
TLoadSummary LoadIntoCluster(const std::string& path, const TConnectToCluster& connect) {
  std::unique_ptr<TLoadSource> source;
  try {
    source = std::make_unique<TLoadSource>(path);
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(error.what()) + ". Nothing was written.");
  }
  // The source outlives Run, which is needed because TLoad keeps only a reference to it.
  return TLoad(path, *source, connect).Run();
}

}  // namespace vintrel::clusterdata
