/*
 * Wraps one SQLite statement: a local sqlite3_stmt, or a TRemoteStatement that every call is
 * forwarded to when the connection is remote. Construction takes a statement of the same text from
 * the cache or prepares the text, refusing empty text and any second statement. Destruction gives
 * the statement back to the cache with its values still bound, or finalizes it. Bind records the
 * values it bound in bound_, so a reused statement skips values that did not change, while single
 * binds empty that record. Failures become EFDException with SQLite's message; failures that
 * suggest a changed file also drop the connection's cached pages.
 */
#include "db/SqliteStatement.h"

#include <sqlite3.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#include "db/FDException.h"
#include "db/RemoteStatement.h"
#include "db/StatementCache.h"

namespace vintrel::db {

void TStatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

namespace {

// Same type and same bytes: binding b where a is bound changes nothing
// (doubles compared bit for bit, so -0.0 differs from 0.0).
bool SameValue(const TFDParam& a, const TFDParam& b) {
  // Different alternatives never match, so an integer 1 where a double 1.0 was bound is bound
  // again.
  if (a.index() != b.index()) return false;
  // Bits rather than ==: 0.0 and -0.0 differ here although == calls them equal, and a NaN matches
  // a NaN with the same bits.
  if (const auto* x = std::get_if<double>(&a)) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  return a == b;
}

// The text SQLite gives for a value (sqlite3_column_text): reals in its own
// 15-digit form, which only its printf writes.
std::string RemoteValueText(const TRemoteValue& value) {
  // A NULL gives an empty string, as ColumnText returns for a local NULL.
  switch (value.type) {
    case EValueType::Integer: return std::to_string(value.integer);
    case EValueType::Float: {
      char buffer[64];
      // SQLite's own formatter, so a remote real reads as the same text a local column would give.
      sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", value.real);
      return buffer;
    }
    case EValueType::Text:
    case EValueType::Blob: return value.bytes;
    case EValueType::Null: break;
  }
  return {};
}

// True for an empty range as well, which ends the search for a trailing statement.
bool IsBlank(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

}  // namespace

TSqliteStatement::TSqliteStatement(TSqliteDb db, const std::string& sql, const std::string& ownerName,
                                   TStatementCache* cache)
    : db_(db.Handle()), ownerName_(ownerName), cache_(db.IsRemote() ? nullptr : cache) {
  if (db.IsRemote()) {
    remote_ = std::make_unique<TRemoteStatement>(*db.Remote(), sql, ownerName);
    return;
  }
  if (cache_ != nullptr) {
    // Stored only here; the destructor uses it as the cache key.
    sql_ = sql;
    // A kept statement passed every check below when it was first prepared.
    TStatementCache::TKept kept = cache_->Take(sql_);
    // The kept statement comes with the values still bound to it, so Bind can skip the ones that
    // are unchanged.
    if (kept.statement) {
      statement_ = std::move(kept.statement);
      bound_ = std::move(kept.bound);
      return;
    }
  }
  // sqlite3_prepare_v2 takes the length as an int, so longer text is refused rather than cut
  // short.
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw EFDException(ownerName_ + ": The statement text is too long");
  }
  const char* end = sql.data() + sql.size();
  const char* tail = nullptr;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  // Owned before any check, so the statement is finalized when the text is refused below; a
  // constructor that throws runs no destructor body.
  statement_.reset(raw);
  if (rc != SQLITE_OK) Fail(rc);
  // SQLITE_OK with no statement means the text held only blanks or comments.
  if (!statement_) throw EFDException(ownerName_ + ": The statement text is empty");
  RefuseTrailingStatement(tail, end);
}

TSqliteStatement::~TSqliteStatement() {
  if (cache_ != nullptr) cache_->Give(sql_, std::move(statement_), std::move(bound_));
}

void TSqliteStatement::RefuseTrailingStatement(const char* tail, const char* end) {
  // Only blanks, comments and semicolons may follow the first statement.
  while (tail != nullptr && tail < end && !IsBlank(tail, end)) {
    const char* next = nullptr;
    sqlite3_stmt* extra = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &extra, &next);
    // Finalizes an extra statement before the throw below.
    std::unique_ptr<sqlite3_stmt, TStatementFinalizer> guard(extra);
    if (rc != SQLITE_OK || extra != nullptr || next == tail) {
      throw EFDException(ownerName_ + ": The statement text holds more than one statement");
    }
    tail = next;
  }
}

void TSqliteStatement::Bind(const TFDParams& params) {
  if (remote_) return remote_->Bind(params);
  const int expected = sqlite3_bind_parameter_count(statement_.get());
  // For example "select ? + ?" with three values fails here, before anything is bound.
  if (static_cast<std::size_t>(expected) != params.size()) {
    throw EFDException(ownerName_ + ": The statement takes " + std::to_string(expected) + " parameter(s), but " +
                       std::to_string(params.size()) + " were given");
  }
  // Until every value is bound the record of bound values is unknown.
  TFDParams previous = std::move(bound_);
  bound_.clear();
  // Values are compared only when the old record has as many places; an empty (unknown) record
  // binds every value.
  const bool samePlaces = previous.size() == params.size();
  for (int i = 0; i < expected; ++i) {
    const int position = i + 1;
    const auto index = static_cast<std::size_t>(i);
    // Skipping keeps the binding SQLite already has, so a plan that depends on this value is not
    // compiled again.
    if (samePlaces && SameValue(previous[index], params[index])) continue;
    int rc = std::visit(
        [&](const auto& value) -> int {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return sqlite3_bind_null(statement_.get(), position);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(statement_.get(), position, value);
          } else if constexpr (std::is_same_v<T, double>) {
            return sqlite3_bind_double(statement_.get(), position, value);
          } else {
            // SQLite copies the text, so the caller's string may go
            // before the statement runs.
            return sqlite3_bind_text64(statement_.get(), position, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          }
        },
        params[index]);
    // A failure leaves bound_ empty, so the next Bind binds every value again.
    if (rc != SQLITE_OK) throw EFDException(sqlite3_errmsg(db_));
  }
  // Recorded only once every value is bound.
  bound_ = params;
}

bool TSqliteStatement::Step() {
  if (remote_) return remote_->Step();
  int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Fail never returns, so Step needs no value after it.
  Fail(rc);
}

void TSqliteStatement::Fail(int rc) {
  EFDException error(sqlite3_errmsg(db_));
  // The low byte is the primary result code, so an extended code such as SQLITE_IOERR_READ is
  // handled with SQLITE_IOERR.
  switch (rc & 0xff) {
    case SQLITE_ERROR:    // "no such table": read from an emptied file
    case SQLITE_SCHEMA:
    case SQLITE_CORRUPT:  // pages of a file cut short read as zeros
    case SQLITE_NOTADB:
    case SQLITE_IOERR:
      // What the connection cached of such a file goes, so that a file put
      // back with the same change counter is not read from those pages.
      TSqliteDb(db_).ForgetCachedPages();
      break;
    default:
      break;
  }
  throw error;
}

void TSqliteStatement::RunToEnd() {
  while (Step()) {
  }
}

void TSqliteStatement::Check(int rc) {
  bound_.clear();
  if (rc != SQLITE_OK) throw EFDException(sqlite3_errmsg(db_));
}

void TSqliteStatement::BindNull(int position) {
  // A remote placeholder gets a TRemoteValue of the matching type; text and blob bytes are copied
  // into it.
  if (remote_) return remote_->BindValue(position, {});
  Check(sqlite3_bind_null(statement_.get(), position));
}

void TSqliteStatement::BindInt64(int position, std::int64_t value) {
  if (remote_) return remote_->BindValue(position, {EValueType::Integer, value, 0, {}});
  Check(sqlite3_bind_int64(statement_.get(), position, value));
}

void TSqliteStatement::BindDouble(int position, double value) {
  if (remote_) return remote_->BindValue(position, {EValueType::Float, 0, value, {}});
  Check(sqlite3_bind_double(statement_.get(), position, value));
}

void TSqliteStatement::BindText(int position, std::string_view text) {
  if (remote_) return remote_->BindValue(position, {EValueType::Text, 0, 0, std::string(text)});
  Check(sqlite3_bind_text64(statement_.get(), position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void TSqliteStatement::BindBlob(int position, std::string_view bytes) {
  if (remote_) return remote_->BindValue(position, {EValueType::Blob, 0, 0, std::string(bytes)});
  // A blob of no bytes stays a blob: SQLite binds a null pointer as NULL.
  Check(sqlite3_bind_blob64(statement_.get(), position, bytes.empty() ? "" : bytes.data(), bytes.size(),
                            SQLITE_TRANSIENT));
}

void TSqliteStatement::Reset() {
  if (remote_) return remote_->Reset();
  // The result is not checked: sqlite3_reset repeats the error of the last step, which Step has
  // already thrown.
  sqlite3_reset(statement_.get());
}

int TSqliteStatement::ColumnCount() const {
  if (remote_) return remote_->ColumnCount();
  return sqlite3_column_count(statement_.get());
}

std::string TSqliteStatement::ColumnName(int column) const {
  if (remote_) return remote_->ColumnName(column);
  const char* name = sqlite3_column_name(statement_.get(), column);
  // A name SQLite cannot give reads as an empty string.
  return name != nullptr ? name : "";
}

EValueType TSqliteStatement::ColumnType(int column) const {
  if (remote_) return remote_->Value(column).type;
  // The cast holds because EValueType is numbered as SQLite's types, checked by the static_asserts
  // in SqliteValue.cpp.
  return static_cast<EValueType>(sqlite3_column_type(statement_.get(), column));
}

std::int64_t TSqliteStatement::ColumnInt64(int column) const {
  // Remote integers and reals go through TSqliteValue, which converts between the two.
  if (remote_) return ColumnValue(column).Int64();
  return sqlite3_column_int64(statement_.get(), column);
}

double TSqliteStatement::ColumnDouble(int column) const {
  if (remote_) return ColumnValue(column).Double();
  return sqlite3_column_double(statement_.get(), column);
}

std::string TSqliteStatement::ColumnText(int column) const {
  if (remote_) return RemoteValueText(remote_->Value(column));
  // The pointer first, then the size of that form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  if (text == nullptr) return {};
  // The string is copied, so the text outlives the next step or reset.
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

std::string TSqliteStatement::ColumnBlob(int column) const {
  if (remote_) return std::string(ColumnValue(column).Bytes());
  const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement_.get(), column));
  // SQLite gives a null pointer for an empty blob as for NULL; both read as "".
  if (blob == nullptr) return {};
  return std::string(blob, static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

TSqliteValue TSqliteStatement::ColumnValue(int column) const {
  if (remote_) return TSqliteValue(remote_->Value(column));
  // Points into the current row; valid only until the statement steps or resets.
  return TSqliteValue(sqlite3_column_value(statement_.get(), column));
}

}  // namespace vintrel::db
