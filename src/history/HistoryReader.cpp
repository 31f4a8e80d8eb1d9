#include "history/HistoryReader.h"

#include <sqlite3.h>

#include "db/SqliteStatement.h"
#include "history/HistoryFile.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// The ids of the entries that match, as a sub-select on ?1 (table) and ?2
// (key); every entry without a filter.
std::string MatchingIds(const THistoryFilter& filter) {
  if (filter.table.empty()) return "select id from history.entry";
  return "select entry from history.entry_row where tbl=?1 collate nocase and key_before=?2"
         " union select entry from history.entry_row where tbl=?1 collate nocase and key_after=?2";
}

void BindFilter(sqlite3_stmt* statement, const THistoryFilter& filter) {
  if (filter.table.empty()) return;
  sqlite3_bind_text(statement, 1, filter.table.c_str(), static_cast<int>(filter.table.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(statement, 2, filter.key.c_str(), static_cast<int>(filter.key.size()), SQLITE_TRANSIENT);
}

std::string Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

void ReadRows(sqlite3* db, THistoryEntry& entry) {
  db::TSqliteStatement count(db, "select count(*) from history.entry_row where entry=?", kOwner);
  sqlite3_bind_int64(count.Handle(), 1, entry.id);
  if (count.Step()) entry.rowCount = sqlite3_column_int64(count.Handle(), 0);
  db::TSqliteStatement rows(db, "select tbl, before, after, coalesce(key_after, key_before) from history.entry_row"
                            " where entry=? order by seq limit ?",
                            kOwner);
  sqlite3_bind_int64(rows.Handle(), 1, entry.id);
  sqlite3_bind_int64(rows.Handle(), 2, kMaxListedRows);
  while (rows.Step()) {
    TRowChange row;
    row.table = Text(rows.Handle(), 0);
    // A damaged image hides only its own row: the listing still answers.
    try {
      if (sqlite3_column_type(rows.Handle(), 1) != SQLITE_NULL) row.before = DecodeImage(Text(rows.Handle(), 1));
      if (sqlite3_column_type(rows.Handle(), 2) != SQLITE_NULL) row.after = DecodeImage(Text(rows.Handle(), 2));
    } catch (const EDamagedImage&) {
      row.before.reset();
      row.after.reset();
      row.damaged = true;
    }
    row.key = Text(rows.Handle(), 3);
    entry.rows.push_back(std::move(row));
  }
}

THistoryPage Read(sqlite3* db, const THistoryFilter& filter, std::int64_t offset, std::int64_t limit) {
  THistoryPage page;
  const std::string ids = MatchingIds(filter);
  {
    db::TSqliteStatement count(db, "select count(*) from (" + ids + ")", kOwner);
    BindFilter(count.Handle(), filter);
    if (count.Step()) page.total = sqlite3_column_int64(count.Handle(), 0);
  }
  db::TSqliteStatement select(db,
                              "select id, at, user, client, document, action, tbl, undo_of from history.entry"
                              " where id in (" + ids + ") order by id desc limit ?3 offset ?4",
                              kOwner);
  BindFilter(select.Handle(), filter);
  sqlite3_bind_int64(select.Handle(), 3, limit);
  sqlite3_bind_int64(select.Handle(), 4, offset);
  while (select.Step()) {
    sqlite3_stmt* s = select.Handle();
    THistoryEntry entry;
    entry.id = sqlite3_column_int64(s, 0);
    entry.at = Text(s, 1);
    entry.user = Text(s, 2);
    entry.client = Text(s, 3);
    entry.document = Text(s, 4);
    entry.action = Text(s, 5);
    entry.table = Text(s, 6);
    if (sqlite3_column_type(s, 7) != SQLITE_NULL) entry.undoOf = sqlite3_column_int64(s, 7);
    page.entries.push_back(std::move(entry));
  }
  for (THistoryEntry& entry : page.entries) ReadRows(db, entry);
  return page;
}

}  // namespace

THistoryPage ReadHistory(sqlite3* db, const THistoryFilter& filter, std::int64_t offset, std::int64_t limit) {
  EnsureHistoryAttached(db);
  // One snapshot for the count and the page; a read never waits either.
  db::TSqliteStatement(db, "begin", kOwner).RunToEnd();
  try {
    THistoryPage page = Read(db, filter, offset, limit);
    db::TSqliteStatement(db, "commit", kOwner).RunToEnd();
    return page;
  } catch (...) {
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace vintrel::history
