/*
 * Undoes one recorded history entry as a new recorded change. UndoEntry opens a TRecordedChange,
 * then TUndo::Load reads the entry's table and rows with decoded images. Check confirms every row
 * is still as the entry left it and finds its current rowid. Apply writes the before-images back
 * in reverse order, the optional callback judges the result, and Commit returns the new entry's
 * id. Each step throws rather than continuing, so Apply uses only the rowids that Check found and
 * Commit is reached only after all steps pass.
 */
#include "history/Undo.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/FDConnection.h"
#include "db/SqliteStatement.h"
#include "history/HistoryFile.h"
#include "history/RowKey.h"
#include "text/TextUtil.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// Case-insensitive first match; nullptr when the image lacks the column.
const TStoredValue* FindValue(const TRowImage& image, const std::string& name) {
  for (const TColumnValue& column : image) {
    if (text::EqualsIgnoreCase(column.name, name)) return &column.value;
  }
  return nullptr;
}

// "where k1 is ? and k2 is ?" with the key's values of the image bound.
std::string KeyCondition(const std::vector<std::string>& key) {
  // Uses `is` rather than `=` so that a NULL key value matches a NULL column. Key {a,b} gives `
  // where "a" is ? and "b" is ?`; an empty key gives no condition and matches every row.
  std::string condition;
  for (const std::string& column : key) {
    condition += condition.empty() ? " where " : " and ";
    condition += QuoteName(column) + " is ?";
  }
  return condition;
}

// Parameters start at `first`. A column missing from the image binds a default TStoredValue, which
// is NULL.
void BindKey(db::TSqliteStatement& statement, const TRowImage& image, const std::vector<std::string>& key, int first) {
  for (std::size_t i = 0; i < key.size(); ++i) {
    const TStoredValue* value = FindValue(image, key[i]);
    (value != nullptr ? *value : TStoredValue{}).Bind(statement, first + static_cast<int>(i));
  }
}

struct TUndoRow {
  TRowChange change;
  std::int64_t rowid = 0;  // the current row that the after-image names
};

class TUndo {
 public:
  // The connection is held by value for the undo's whole run.
  TUndo(db::TSqliteDb db, std::int64_t entryId) : db_(db), entryId_(entryId) {}

  std::string Load() {
    std::string table;
    {
      // A missing entry throws EUnknownEntry, kept apart from EUndoRefused so callers can tell "no
      // such entry" from "cannot undo".
      db::TSqliteStatement entry(db_, HistorySql(db_, "select tbl from history.entry where id=?"), kOwner);
      entry.BindInt64(1, entryId_);
      if (!entry.Step()) throw EUnknownEntry("History entry " + std::to_string(entryId_) + " does not exist.");
      table = entry.ColumnText(0);
    }
    // Rows are read in recording order; Apply walks them backwards.
    db::TSqliteStatement rows(db_, HistorySql(db_, "select tbl, before, after from history.entry_row where entry=? order by seq"),
                              kOwner);
    rows.BindInt64(1, entryId_);
    while (rows.Step()) {
      TUndoRow row;
      // A row without its table cannot be found again.
      if (rows.IsNull(0)) RefuseDamaged();
      row.change.table = rows.ColumnText(0);
      for (int side = 0; side < 2; ++side) {
        // A NULL image is left empty: no before means the entry inserted the row, and no after
        // means it deleted it.
        if (rows.IsNull(1 + side)) continue;
        try {
          (side == 0 ? row.change.before : row.change.after) = DecodeImage(rows.ColumnBlob(1 + side));
        } catch (const EDamagedImage&) {
          RefuseDamaged();
        }
      }
      rows_.push_back(std::move(row));
    }
    return table;
  }

  // Every row is checked before any is touched: a row restored early must
  // not make a later check fail (a delete of rows that share a key).
  void Check() {
    // Pairs of table and rowid already matched, so two rows of the entry with equal after-images
    // must find two different current rows.
    std::set<std::pair<std::string, std::int64_t>> claimed;
    for (TUndoRow& row : rows_) {
      const std::vector<std::string>& key = Key(row.change.table);
      if (row.change.after) {
        row.rowid = FindUnclaimed(row.change.table, key, *row.change.after, claimed);
        // FindUnclaimed returns 0 when no unclaimed row equals the after-image, and the whole undo
        // is refused.
        if (row.rowid == 0) Refuse(row.change.table, KeyText(*row.change.after, key), "has changed");
        claimed.emplace(row.change.table, row.rowid);
      } else if (row.change.before && KeyExists(row.change.table, key, *row.change.before)) {
        // Re-inserting a deleted row whose key is taken again would collide, so the undo is
        // refused before anything is written.
        Refuse(row.change.table, KeyText(*row.change.before, key), "exists again");
      }
    }
  }

  // In reverse order, so that each row returns to the state the one before
  // it in the entry left.
  void Apply() {
    // Rows are processed from the last recorded back to the first.
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
      const TRowChange& change = it->change;
      const std::string table = "main." + QuoteName(change.table);
      if (change.after && change.before) {
        std::string assignments;
        for (const TColumnValue& column : *change.before) {
          if (!assignments.empty()) assignments += ",";
          assignments += QuoteName(column.name) + "=?";
        }
        // Sets every column of the before-image on the exact row that Check matched by rowid.
        db::TSqliteStatement update(db_, "update " + table + " set " + assignments + " where rowid=?", kOwner);
        int position = 1;
        for (const TColumnValue& column : *change.before) column.value.Bind(update, position++);
        update.BindInt64(position, it->rowid);
        update.RunToEnd();
      } else if (change.after) {
        // A row the entry inserted is removed by its matched rowid.
        db::TSqliteStatement remove(db_, "delete from " + table + " where rowid=?", kOwner);
        remove.BindInt64(1, it->rowid);
        remove.RunToEnd();
      } else if (change.before) {
        std::string names;
        std::string places;
        for (const TColumnValue& column : *change.before) {
          // The comma operator appends the separator to both names and places.
          if (!names.empty()) names += ",", places += ",";
          names += QuoteName(column.name);
          places += "?";
        }
        // A row the entry deleted comes back with every column of its before-image.
        db::TSqliteStatement insert(db_, "insert into " + table + "(" + names + ") values(" + places + ")", kOwner);
        int position = 1;
        for (const TColumnValue& column : *change.before) column.value.Bind(insert, position++);
        insert.RunToEnd();
      }
    }
  }

  // The entry's rows as the undo changes them: each image swapped.
  std::vector<TRowChange> Undone() const {
    std::vector<TRowChange> undone;
    undone.reserve(rows_.size());
    // The undo's before is the entry's after and vice versa.
    for (const TUndoRow& row : rows_) undone.push_back({row.change.table, row.change.after, row.change.before, {}});
    return undone;
  }

 private:
  // Caches KeyColumns per table name as spelled in the entry, so each table's key is looked up
  // once per undo.
  const std::vector<std::string>& Key(const std::string& table) {
    auto found = keys_.find(table);
    if (found == keys_.end()) found = keys_.emplace(table, KeyColumns(db_, table)).first;
    return found->second;
  }

  // The rowid of a row with the image's key whose every column equals the
  // image, not claimed by an earlier row of the entry; 0 when none.
  std::int64_t FindUnclaimed(const std::string& table, const std::vector<std::string>& key, const TRowImage& image,
                             const std::set<std::pair<std::string, std::int64_t>>& claimed) {
    // Column 0 is the rowid; columns 1 onwards are the table's own columns.
    db::TSqliteStatement select(db_, "select rowid,* from main." + QuoteName(table) + KeyCondition(key), kOwner);
    BindKey(select, image, key, 1);
    const int columns = select.ColumnCount();
    while (select.Step()) {
      const std::int64_t rowid = select.ColumnInt64(0);
      if (claimed.count({table, rowid}) > 0) continue;
      // The column count must equal the image size, so a table that has gained or lost a column
      // never matches.
      bool same = static_cast<std::size_t>(columns - 1) == image.size();
      for (int column = 1; same && column < columns; ++column) {
        const TStoredValue* expected = FindValue(image, select.ColumnName(column));
        // Columns are paired by name, not position, and SameAs requires the same type too: an
        // integer 7 does not match a text "7".
        same = expected != nullptr && expected->SameAs(TStoredValue::FromColumn(select, column));
      }
      if (same) return rowid;
    }
    return 0;
  }

  // Only the key is compared here: any row holding the key blocks the re-insert.
  bool KeyExists(const std::string& table, const std::vector<std::string>& key, const TRowImage& image) {
    db::TSqliteStatement select(db_, "select 1 from main." + QuoteName(table) + KeyCondition(key) + " limit 1",
                                kOwner);
    BindKey(select, image, key, 1);
    return select.Step();
  }

  [[noreturn]] void RefuseDamaged() const {
    throw EUndoRefused("Nothing was undone: entry " + std::to_string(entryId_) + "'s record is damaged.");
  }

  [[noreturn]] void Refuse(const std::string& table, const std::string& key, const std::string& what) const {
    throw EUndoRefused("Nothing was undone: the row " + key + " of " + table + " " + what + " since entry " +
                       std::to_string(entryId_) + ".");
  }

  db::TSqliteDb db_;
  std::int64_t entryId_;
  std::vector<TUndoRow> rows_;
  std::map<std::string, std::vector<std::string>> keys_;
};

}  // namespace

// Load must come first, because the context's table comes from the entry; Check must precede Apply
// because Apply uses the rowids it fills in.
std::int64_t UndoEntry(TChangeRecorder& recorder, std::int64_t entryId, TChangeContext context,
                       const TUndoCheck& check) {
  TRecordedChange change(recorder, std::move(context));
  TUndo undo(recorder.Connection().Db(), entryId);
  change.Context().table = undo.Load();
  change.Context().undoOf = entryId;
  undo.Check();
  undo.Apply();
  // The callback sees the database as Apply left it, before Commit; throwing stops Commit from
  // being reached.
  if (check) check(undo.Undone(), entryId);
  return change.Commit();
}

}  // namespace vintrel::history
