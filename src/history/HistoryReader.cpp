/*
 * Reads one page of history entries inside a single deferred transaction, once the history is
 * attached. The filter becomes a sub-select of matching entry ids, which both the total count and
 * the page query embed. Every statement passes through HistorySql, so a remote database reads its
 * prefixed tables. Entries come newest first by id; each entry's rows are then counted in full and
 * listed up to kMaxListedRows.
 */
#include "history/HistoryReader.h"

#include "db/SqliteStatement.h"
#include "db/Transaction.h"
#include "history/HistoryFile.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// The ids of the entries that match, as a sub-select on ?1 (table) and ?2
// (key); every entry without a filter.
std::string MatchingIds(const THistoryFilter& filter) {
  // Without a table the sub-select has no ?1 or ?2, and BindFilter binds nothing to match.
  if (filter.table.empty()) return "select id from history.entry";
  // The union lists an entry once even when its row kept its key, and it finds a row whose key
  // changed under either its old or its new key text.
  return "select entry from history.entry_row where tbl=?1 collate nocase and key_before=?2"
         " union select entry from history.entry_row where tbl=?1 collate nocase and key_after=?2";
}

void BindFilter(db::TSqliteStatement& statement, const THistoryFilter& filter) {
  if (filter.table.empty()) return;
  statement.BindText(1, filter.table);
  statement.BindText(2, filter.key);
}

void ReadRows(db::TSqliteDb db, THistoryEntry& entry) {
  db::TSqliteStatement count(db, HistorySql(db, "select count(*) from history.entry_row where entry=?"), kOwner);
  count.BindInt64(1, entry.id);
  if (count.Step()) entry.rowCount = count.ColumnInt64(0);
  // A deleted row has only key_before, so coalesce still gives it a key; an inserted or updated
  // row shows its key after the change.
  db::TSqliteStatement rows(db, HistorySql(db, "select tbl, before, after, coalesce(key_after, key_before) from history.entry_row"
                            " where entry=? order by seq limit ?"),
                            kOwner);
  rows.BindInt64(1, entry.id);
  // A delete of 5000 rows lists its first 200 by seq, while rowCount stays 5000.
  rows.BindInt64(2, kMaxListedRows);
  while (rows.Step()) {
    TRowChange row;
    row.table = rows.ColumnText(0);
    // A damaged image hides only its own row: the listing still answers.
    try {
      if (!rows.IsNull(1)) row.before = DecodeImage(rows.ColumnBlob(1));
      if (!rows.IsNull(2)) row.after = DecodeImage(rows.ColumnBlob(2));
    } catch (const EDamagedImage&) {
      // Both images are cleared, so a row whose before image decoded but whose after image failed
      // carries neither.
      row.before.reset();
      row.after.reset();
      row.damaged = true;
    }
    row.key = rows.ColumnText(3);
    entry.rows.push_back(std::move(row));
  }
}

THistoryPage Read(db::TSqliteDb db, const THistoryFilter& filter, std::int64_t offset, std::int64_t limit) {
  THistoryPage page;
  const std::string ids = MatchingIds(filter);
  {
    db::TSqliteStatement count(db, HistorySql(db, "select count(*) from (" + ids + ")"), kOwner);
    BindFilter(count, filter);
    if (count.Step()) page.total = count.ColumnInt64(0);
  }
  db::TSqliteStatement select(db,
                              HistorySql(db, "select id, at, user, client, document, action, tbl, undo_of from history.entry"
                              " where id in (" + ids + ") order by id desc limit ?3 offset ?4"),
                              kOwner);
  BindFilter(select, filter);
  // The page's parameters are ?3 and ?4, so they never collide with the filter's ?1 and ?2.
  select.BindInt64(3, limit);
  select.BindInt64(4, offset);
  while (select.Step()) {
    THistoryEntry entry;
    entry.id = select.ColumnInt64(0);
    entry.at = select.ColumnText(1);
    entry.user = select.ColumnText(2);
    entry.client = select.ColumnText(3);
    entry.document = select.ColumnText(4);
    entry.action = select.ColumnText(5);
    entry.table = select.ColumnText(6);
    if (!select.IsNull(7)) entry.undoOf = select.ColumnInt64(7);
    page.entries.push_back(std::move(entry));
  }
  for (THistoryEntry& entry : page.entries) ReadRows(db, entry);
  return page;
}

}  // namespace

THistoryPage ReadHistory(db::TSqliteDb db, const THistoryFilter& filter, std::int64_t offset, std::int64_t limit) {
  // Attaching runs before the transaction opens, since EnsureHistoryAttached works only outside
  // one.
  EnsureHistoryAttached(db);
  // One snapshot for the count and the page; a read never waits either.
  db::TTransaction transaction(db, db::TTransaction::EKind::Deferred);
  THistoryPage page = Read(db, filter, offset, limit);
  transaction.Commit();
  return page;
}

}  // namespace vintrel::history
