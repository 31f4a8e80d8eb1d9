#include "history/ChangeRecorder.h"

#include <map>

#include "db/FDConnection.h"
#include "db/FDException.h"
#include "db/SqliteStatement.h"
#include "history/EntryTime.h"
#include "history/HistoryFile.h"
#include "history/InDatabaseHistory.h"
#include "history/Retention.h"
#include "history/RowKey.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// Gives the captured values their column names. A table's columns are
// asked for once per entry.
void NameColumns(db::TSqliteDb db, std::vector<TRowChange>& rows) {
  std::map<std::string, std::vector<std::string>> columnsOf;
  for (TRowChange& row : rows) {
    auto found = columnsOf.find(row.table);
    if (found == columnsOf.end()) found = columnsOf.emplace(row.table, TableColumns(db, row.table)).first;
    const std::vector<std::string>& names = found->second;
    for (auto* image : {&row.before, &row.after}) {
      if (!*image) continue;
      for (std::size_t i = 0; i < (*image)->size(); ++i) {
        (**image)[i].name = i < names.size() ? names[i] : "column" + std::to_string(i + 1);
      }
    }
  }
}

// Begin reads both files' headers: when one of them is damaged, say which.
// The history file is named when the user's file alone reads well.
std::string NameFailingFile(db::TSqliteDb db, const std::string& message) {
  if (!db.LastFailureIsDamagedFile()) return message;
  if (!db.TryExec("select count(*) from main.sqlite_schema")) return message;
  return HistoryFailureText(db, message);
}

}  // namespace

TChangeRecorder::TChangeRecorder(db::TFDConnection& connection) : connection_(connection) {}

TChangeRecorder::~TChangeRecorder() {
  // The connection outlives us only while it stays open with our hook on it.
  if (hooked_ != nullptr && connection_.Connected() && connection_.Db().Handle() == hooked_) {
    Rollback();
    db::SetPreUpdateListener(hooked_, nullptr);
  }
}

void TChangeRecorder::Begin() {
  if (active_) throw std::logic_error("A recorded change is already running on this connection");
  const db::TSqliteDb db = connection_.Db();
  EnsureHistoryAttached(db);
  // A remote database's rows are captured by its triggers instead.
  if (!db.IsRemote() && hooked_ != db.Handle()) {
    db::SetPreUpdateListener(db, this);
    hooked_ = db.Handle();
  }
  rows_.clear();
  // Immediate: the write locks of both files are taken now, or the change
  // fails at once (the connection never waits for a lock).
  try {
    connection_.ExecSQL("begin immediate");
  } catch (const db::EDatabaseUnavailable&) {
    throw;  // its type tells the reply: nothing done, try again
  } catch (const db::EOutcomeUnknown&) {
    throw;
  } catch (const db::EFDException& error) {
    throw db::EFDException(NameFailingFile(db, error.what()));
  }
  active_ = true;
  try {
    GuardHistorySchema(db);
    if (db.IsRemote()) StartCapture(db);
  } catch (...) {
    Rollback();
    throw;
  }
}

void TChangeRecorder::OnPreUpdate(const db::TPreUpdateRow& change) noexcept {
  // Only the user's tables: the history's own writes are not changes.
  if (!active_ || change.Schema() != "main") return;
  const int count = change.ColumnCount();
  TRowChange row;
  row.table = change.Table();
  if (change.HasOld()) {
    row.before.emplace();
    for (int i = 0; i < count; ++i) row.before->push_back({{}, TStoredValue::From(change.Old(i))});
  }
  if (change.HasNew()) {
    row.after.emplace();
    for (int i = 0; i < count; ++i) row.after->push_back({{}, TStoredValue::From(change.New(i))});
  }
  // SQLite cannot hear of an error here: out of memory ends the process
  // (noexcept) as it would anywhere else.
  rows_.push_back(std::move(row));
}

std::int64_t TChangeRecorder::Commit(const TChangeContext& context) {
  if (!active_) throw std::logic_error("No recorded change is running on this connection");
  const db::TSqliteDb db = connection_.Db();
  try {
    // Nothing is captured from here on: the entry's own rows are ours.
    active_ = false;
    if (db.IsRemote()) rows_ = TakeCapturedRows(db);
    std::int64_t entry = 0;
    if (!rows_.empty()) {
      const auto now = now_();
      entry = WriteEntry(db, context, now);
      PruneStep(db, ProcessRetention(), entry, now);
    }
    connection_.ExecSQL("commit");
    rows_.clear();
    return entry;
  } catch (...) {
    active_ = true;
    Rollback();
    throw;
  }
}

void TChangeRecorder::Rollback() noexcept {
  if (!active_) return;
  active_ = false;
  rows_.clear();
  // A failed statement may have ended the transaction already.
  if (connection_.Connected()) connection_.Db().RollbackIfOpen();
}

std::int64_t TChangeRecorder::WriteEntry(db::TSqliteDb db, const TChangeContext& context,
                                         std::chrono::system_clock::time_point now) {
  NameColumns(db, rows_);
  auto& cache = connection_.Statements();
  std::int64_t entry = 0;
  {
    db::TSqliteStatement insert(db,
                                HistorySql(db, "insert into history.entry(at,user,client,document,action,tbl,undo_of)"
                                " values(?,?,?,?,?,?,?)"),
                                kOwner, &cache);
    insert.BindText(1, FormatEntryTime(now));
    insert.BindText(2, context.user);
    insert.BindText(3, context.client);
    insert.BindText(4, context.document);
    insert.BindText(5, context.action);
    insert.BindText(6, context.table);
    if (context.undoOf) {
      insert.BindInt64(7, *context.undoOf);
    } else {
      insert.BindNull(7);
    }
    insert.RunToEnd();
    entry = db.LastInsertRowId();
  }
  std::map<std::string, std::vector<std::string>> keyOf;
  db::TSqliteStatement insert(db,
                              HistorySql(db, "insert into history.entry_row(entry,seq,tbl,key_before,key_after,before,after)"
                              " values(?,?,?,?,?,?,?)"),
                              kOwner, &cache);
  for (std::size_t seq = 0; seq < rows_.size(); ++seq) {
    const TRowChange& row = rows_[seq];
    auto key = keyOf.find(row.table);
    if (key == keyOf.end()) key = keyOf.emplace(row.table, KeyColumns(db, row.table)).first;
    insert.Reset();
    insert.BindInt64(1, entry);
    insert.BindInt64(2, static_cast<std::int64_t>(seq));
    insert.BindText(3, row.table);
    for (int side = 0; side < 2; ++side) {
      const std::optional<TRowImage>& image = side == 0 ? row.before : row.after;
      if (image) {
        insert.BindText(4 + side, KeyText(*image, key->second));
        insert.BindBlob(6 + side, EncodeImage(*image));
      } else {
        insert.BindNull(4 + side);
        insert.BindNull(6 + side);
      }
    }
    insert.RunToEnd();
  }
  return entry;
}

TRecordedChange::TRecordedChange(TChangeRecorder& recorder, TChangeContext context)
    : recorder_(recorder), context_(std::move(context)) {
  recorder_.Begin();
}

TRecordedChange::~TRecordedChange() {
  if (!done_) recorder_.Rollback();
}

std::int64_t TRecordedChange::Commit() {
  done_ = true;
  return recorder_.Commit(context_);
}

}  // namespace vintrel::history
