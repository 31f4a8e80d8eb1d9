/*
 * Builds and drives a trigger-based history inside a remote database, where every server object's
 * name starts with kOwnPrefix. Outside a transaction, EnsureInDatabaseHistory creates the history
 * and capture tables and three after-triggers per user table, unless Ready finds them all. Within
 * a change's write transaction, StartCapture inserts the flag row that the triggers' when clause
 * tests. Each changed row then adds one captured row and one value per column and side.
 * TakeCapturedRows rebuilds these into images by position and empties the capture tables, which
 * switches capture off again.
 */
#include "history/InDatabaseHistory.h"

#include <map>

#include "db/SqliteStatement.h"
#include "db/Transaction.h"
#include "history/HistoryFile.h"
#include "history/HistorySchema.h"
#include "history/RowKey.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// The capture tables and the version, after the history's own tables.
constexpr const char* kCaptureStatements[] = {
    // A row here while a change runs switches the triggers on.
    "create table if not exists _vintrel_capture_on(id integer primary key)",
    "create table if not exists _vintrel_captured_row("
    " seq integer primary key, tbl text not null, has_before integer not null, has_after integer not null)",
    // value has no declared type, so every value keeps its storage type.
    "create table if not exists _vintrel_captured_value("
    " row integer not null, side integer not null, col integer not null, value,"
    " primary key(row, side, col)) without rowid",
    "create table if not exists _vintrel_meta(key text primary key, value) without rowid",
    "insert or ignore into _vintrel_meta(key, value) values('history_version', 1)",
};

// Whether the history's version is there and every table of the
// documents has its capture triggers: one question per change, so that a
// table loaded after the server started is captured from its first change.
bool Ready(db::TSqliteDb db) {
  // True only when _vintrel_meta exists and no user table lacks its delete trigger; only that one
  // of the three triggers is checked. The escaped underscores match literally, since _ is a LIKE
  // wildcard.
  db::TSqliteStatement statement(
      db,
      "select exists(select 1 from sqlite_schema where name='_vintrel_meta')"
      " and not exists(select 1 from sqlite_schema t where t.type='table'"
      " and t.name not like 'sqlite\\_%' escape '\\' and t.name not like '\\_vintrel\\_%' escape '\\'"
      " and not exists(select 1 from sqlite_schema g where g.type='trigger'"
      " and g.name='_vintrel_capture_'||t.name||'_delete'))",
      kOwner);
  return statement.Step() && statement.ColumnInt64(0) != 0;
}

// An SQL literal or name in quotes, a quote inside doubled.
std::string Quoted(const std::string& text, char quote) {
  // Example: the name a"b becomes "a""b".
  std::string quoted(1, quote);
  for (char c : text) {
    quoted += c;
    if (c == quote) quoted += quote;
  }
  return quoted + quote;
}

std::string QuotedName(const std::string& name) { return Quoted(name, '"'); }
std::string QuotedText(const std::string& text) { return Quoted(text, '\''); }

// The trigger that captures one kind of change of table; side 0 holds the
// old values, side 1 the new ones.
std::string CaptureTrigger(const std::string& table, const std::vector<std::string>& columns, const char* operation) {
  const std::string op = operation;
  // An insert has no old row and a delete has no new one; an update has both.
  const bool before = op != "insert";
  const bool after = op != "delete";
  // The trigger is named _vintrel_capture_<table>_<op>, which is the name Ready looks up with op
  // delete.
  std::string sql = "create trigger if not exists " + QuotedName(std::string(kOwnPrefix) + "capture_" + table + "_" + op) +
                    " after " + op + " on " + QuotedName(table) +
                    " when exists(select 1 from _vintrel_capture_on) begin"
                    " insert into _vintrel_captured_row(tbl, has_before, has_after) values(" +
                    QuotedText(table) + ", " + (before ? "1" : "0") + ", " + (after ? "1" : "0") + ");" +
                    " insert into _vintrel_captured_value(row, side, col, value) values";
  // This is the row the trigger's first insert just added: with a plain integer primary key, a new
  // seq is one above the largest.
  const char* row = "(select max(seq) from _vintrel_captured_row)";
  bool first = true;
  // For an update of a table (a, b) this appends (row,0,0,old."a"), (row,0,1,old."b"),
  // (row,1,0,new."a") and (row,1,1,new."b"); col is the column's position in columns.
  for (int side = 0; side < 2; ++side) {
    if ((side == 0 && !before) || (side == 1 && !after)) continue;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      sql += first ? " (" : ", (";
      first = false;
      sql += std::string(row) + ", " + std::to_string(side) + ", " + std::to_string(c) + ", " +
             (side == 0 ? "old." : "new.") + QuotedName(columns[c]) + ")";
    }
  }
  return sql + "; end";
}

std::vector<std::string> UserTables(db::TSqliteDb db) {
  db::TSqliteStatement statement(db,
                                 "select name from sqlite_schema where type='table'"
                                 " and name not like 'sqlite\\_%' escape '\\' and name not like '\\_vintrel\\_%' escape '\\'"
                                 " order by name",
                                 kOwner);
  std::vector<std::string> names;
  while (statement.Step()) names.push_back(statement.ColumnText(0));
  return names;
}

}  // namespace

void EnsureInDatabaseHistory(db::TSqliteDb db) {
  if (Ready(db)) return;
  // An immediate transaction takes the write lock before anything is created, so the tables and
  // all triggers appear together or not at all.
  db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
  // An empty schema plus the prefix gives _vintrel_entry and _vintrel_entry_row in the main
  // database.
  for (const std::string& sql : HistorySchemaStatements("", kOwnPrefix)) {
    db::TSqliteStatement statement(db, sql, kOwner);
    statement.RunToEnd();
  }
  for (const char* sql : kCaptureStatements) {
    db::TSqliteStatement statement(db, sql, kOwner);
    statement.RunToEnd();
  }
  for (const std::string& table : UserTables(db)) {
    const std::vector<std::string> columns = TableColumns(db, table);
    // A table for which TableColumns gives no column gets no triggers.
    if (columns.empty()) continue;
    // A trigger's body holds statements of its own: it goes as a script.
    for (const char* op : {"insert", "update", "delete"}) db.Exec(CaptureTrigger(table, columns, op).c_str());
  }
  transaction.Commit();
}

int InDatabaseHistoryVersion(db::TSqliteDb db) {
  // The table is looked up first, because a statement on a missing _vintrel_meta would fail to
  // prepare.
  db::TSqliteStatement exists(db, "select count(*) from sqlite_schema where name='_vintrel_meta'", kOwner);
  if (!exists.Step() || exists.ColumnInt64(0) == 0) return 0;
  db::TSqliteStatement version(db, "select value from _vintrel_meta where key='history_version'", kOwner);
  return version.Step() ? static_cast<int>(version.ColumnInt64(0)) : 0;
}

void StartCapture(db::TSqliteDb db) {
  // The fixed id 1 means a repeated call still leaves a single flag row.
  db::TSqliteStatement statement(db, "insert or ignore into _vintrel_capture_on(id) values(1)", kOwner);
  statement.RunToEnd();
}

std::vector<TRowChange> TakeCapturedRows(db::TSqliteDb db) {
  std::vector<TRowChange> rows;
  std::map<std::int64_t, std::size_t> indexOf;
  {
    db::TSqliteStatement statement(db, "select seq, tbl, has_before, has_after from _vintrel_captured_row order by seq",
                                   kOwner);
    while (statement.Step()) {
      TRowChange row;
      row.table = statement.ColumnText(1);
      // An empty image marks a side the row has, and the values below fill it; a row with
      // has_before set keeps its image even when no value arrives.
      if (statement.ColumnInt64(2) != 0) row.before.emplace();
      if (statement.ColumnInt64(3) != 0) row.after.emplace();
      indexOf[statement.ColumnInt64(0)] = rows.size();
      rows.push_back(std::move(row));
    }
  }
  if (!rows.empty()) {
    db::TSqliteStatement statement(db, "select row, side, value from _vintrel_captured_value order by row, side, col",
                                   kOwner);
    while (statement.Step()) {
      const auto found = indexOf.find(statement.ColumnInt64(0));
      if (found == indexOf.end()) continue;
      TRowChange& row = rows[found->second];
      std::optional<TRowImage>& image = statement.ColumnInt64(1) == 0 ? row.before : row.after;
      // Values come ordered by col, so each lands at its column's position, with its name left
      // empty; a value for a side the row lacks is dropped.
      if (image) image->push_back({{}, TStoredValue::FromColumn(statement, 2)});
    }
  }
  // Clearing _vintrel_capture_on turns the triggers off for the later statements of the
  // transaction.
  for (const char* sql : {"delete from _vintrel_captured_value", "delete from _vintrel_captured_row",
                          "delete from _vintrel_capture_on"}) {
    db::TSqliteStatement statement(db, sql, kOwner);
    statement.RunToEnd();
  }
  return rows;
}

}  // namespace vintrel::history
