#include "history/ChangeRecorder.h"

#include <sqlite3.h>

#include <map>

#include "db/FDConnection.h"
#include "db/FDException.h"
#include "db/SqliteStatement.h"
#include "history/EntryTime.h"
#include "history/HistoryFile.h"
#include "history/Retention.h"
#include "history/RowKey.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

void BindText(sqlite3_stmt* statement, int position, const std::string& text) {
  sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Gives the captured values their column names. A table's columns are
// asked for once per entry.
void NameColumns(sqlite3* db, std::vector<TRowChange>& rows) {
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
std::string NameFailingFile(sqlite3* db, const std::string& message) {
  const int code = sqlite3_errcode(db);
  if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) return message;
  if (sqlite3_exec(db, "select count(*) from main.sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return message;
  }
  return HistoryFailureText(db, message);
}

}  // namespace

TChangeRecorder::TChangeRecorder(db::TFDConnection& connection) : connection_(connection) {}

TChangeRecorder::~TChangeRecorder() {
  // The connection outlives us only while it stays open with our hook on it.
  if (hooked_ != nullptr && connection_.Connected() && connection_.Handle() == hooked_) {
    Rollback();
    sqlite3_preupdate_hook(hooked_, nullptr, nullptr);
  }
}

void TChangeRecorder::Begin() {
  if (active_) throw std::logic_error("A recorded change is already running on this connection");
  sqlite3* db = connection_.Handle();
  EnsureHistoryAttached(db);
  if (hooked_ != db) {
    sqlite3_preupdate_hook(db, &TChangeRecorder::OnPreUpdate, this);
    hooked_ = db;
  }
  rows_.clear();
  // Immediate: the write locks of both files are taken now, or the change
  // fails at once (the connection never waits for a lock).
  try {
    connection_.ExecSQL("begin immediate");
  } catch (const db::EFDException& error) {
    throw db::EFDException(NameFailingFile(db, error.what()));
  }
  active_ = true;
  try {
    GuardHistorySchema(db);
  } catch (...) {
    Rollback();
    throw;
  }
}

void TChangeRecorder::OnPreUpdate(void* self, sqlite3* db, int operation, const char* schema, const char* table,
                                  long long, long long) {
  auto* recorder = static_cast<TChangeRecorder*>(self);
  // Only the user's tables: the history's own writes are not changes.
  if (!recorder->active_ || std::string_view(schema) != "main") return;
  recorder->Capture(db, operation, table);
}

void TChangeRecorder::Capture(sqlite3* db, int operation, const char* table) {
  const int count = sqlite3_preupdate_count(db);
  TRowChange row;
  row.table = table;
  if (operation == SQLITE_UPDATE || operation == SQLITE_DELETE) {
    row.before.emplace();
    for (int i = 0; i < count; ++i) {
      sqlite3_value* value = nullptr;
      sqlite3_preupdate_old(db, i, &value);
      row.before->push_back({{}, TStoredValue::FromEngine(value)});
    }
  }
  if (operation == SQLITE_UPDATE || operation == SQLITE_INSERT) {
    row.after.emplace();
    for (int i = 0; i < count; ++i) {
      sqlite3_value* value = nullptr;
      sqlite3_preupdate_new(db, i, &value);
      row.after->push_back({{}, TStoredValue::FromEngine(value)});
    }
  }
  // The hook cannot report an error; out of memory here ends the process
  // as it would anywhere else.
  rows_.push_back(std::move(row));
}

std::int64_t TChangeRecorder::Commit(const TChangeContext& context) {
  if (!active_) throw std::logic_error("No recorded change is running on this connection");
  sqlite3* db = connection_.Handle();
  try {
    // Nothing is captured from here on: the entry's own rows are ours.
    active_ = false;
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
  if (connection_.Connected()) {
    sqlite3* db = connection_.Handle();
    // A failed statement may have ended the transaction already.
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
  }
}

std::int64_t TChangeRecorder::WriteEntry(sqlite3* db, const TChangeContext& context,
                                         std::chrono::system_clock::time_point now) {
  NameColumns(db, rows_);
  auto& cache = connection_.Statements();
  std::int64_t entry = 0;
  {
    db::TSqliteStatement insert(db,
                                "insert into history.entry(at,user,client,document,action,tbl,undo_of)"
                                " values(?,?,?,?,?,?,?)",
                                kOwner, &cache);
    sqlite3_stmt* s = insert.Handle();
    BindText(s, 1, FormatEntryTime(now));
    BindText(s, 2, context.user);
    BindText(s, 3, context.client);
    BindText(s, 4, context.document);
    BindText(s, 5, context.action);
    BindText(s, 6, context.table);
    if (context.undoOf) {
      sqlite3_bind_int64(s, 7, *context.undoOf);
    } else {
      sqlite3_bind_null(s, 7);
    }
    insert.RunToEnd();
    entry = sqlite3_last_insert_rowid(db);
  }
  std::map<std::string, std::vector<std::string>> keyOf;
  db::TSqliteStatement insert(db,
                              "insert into history.entry_row(entry,seq,tbl,key_before,key_after,before,after)"
                              " values(?,?,?,?,?,?,?)",
                              kOwner, &cache);
  sqlite3_stmt* s = insert.Handle();
  for (std::size_t seq = 0; seq < rows_.size(); ++seq) {
    const TRowChange& row = rows_[seq];
    auto key = keyOf.find(row.table);
    if (key == keyOf.end()) key = keyOf.emplace(row.table, KeyColumns(db, row.table)).first;
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, entry);
    sqlite3_bind_int64(s, 2, static_cast<std::int64_t>(seq));
    BindText(s, 3, row.table);
    for (int side = 0; side < 2; ++side) {
      const std::optional<TRowImage>& image = side == 0 ? row.before : row.after;
      if (image) {
        BindText(s, 4 + side, KeyText(*image, key->second));
        const std::string encoded = EncodeImage(*image);
        sqlite3_bind_blob64(s, 6 + side, encoded.data(), encoded.size(), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(s, 4 + side);
        sqlite3_bind_null(s, 6 + side);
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
