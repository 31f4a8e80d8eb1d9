/*
 * Reads one value through SQLite's sqlite3_value calls or from a TRemoteValue, converting on
 * request between integer and real. Text and blob bytes come back as a view into the value's own
 * storage. A missing value reads as NULL, 0 or empty.
 */
#include "db/SqliteValue.h"

#include <sqlite3.h>

#include "db/RemoteDatabase.h"

namespace vintrel::db {

// EValueType codes are cast straight to and from SQLite's, and these checks keep that true at
// compile time.
static_assert(static_cast<int>(EValueType::Integer) == SQLITE_INTEGER);
static_assert(static_cast<int>(EValueType::Float) == SQLITE_FLOAT);
static_assert(static_cast<int>(EValueType::Text) == SQLITE_TEXT);
static_assert(static_cast<int>(EValueType::Blob) == SQLITE_BLOB);
static_assert(static_cast<int>(EValueType::Null) == SQLITE_NULL);

EValueType TSqliteValue::Type() const {
  if (remote_ != nullptr) return remote_->type;
  return value_ == nullptr ? EValueType::Null : static_cast<EValueType>(sqlite3_value_type(value_));
}

std::int64_t TSqliteValue::Int64() const {
  // A remote real is truncated toward zero (2.7 gives 2); any other remote type gives its integer
  // field as stored.
  if (remote_ != nullptr) return remote_->type == EValueType::Float ? static_cast<std::int64_t>(remote_->real) : remote_->integer;
  return value_ == nullptr ? 0 : sqlite3_value_int64(value_);
}

double TSqliteValue::Double() const {
  if (remote_ != nullptr) return remote_->type == EValueType::Integer ? static_cast<double>(remote_->integer) : remote_->real;
  return value_ == nullptr ? 0 : sqlite3_value_double(value_);
}

std::string_view TSqliteValue::Bytes() const {
  // The pointer first, then the size: reading the size first could give the
  // size of another encoding.
  if (remote_ != nullptr) {
    const bool hasBytes = remote_->type == EValueType::Text || remote_->type == EValueType::Blob;
    return hasBytes ? std::string_view(remote_->bytes) : std::string_view();
  }
  const void* data = nullptr;
  switch (Type()) {
    case EValueType::Blob: data = sqlite3_value_blob(value_); break;
    case EValueType::Text: data = sqlite3_value_text(value_); break;
    default: return {};
  }
  if (data == nullptr) return {};
  // For text, sqlite3_value_bytes gives the length of the UTF-8 form that sqlite3_value_text just
  // produced.
  return {static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_value_bytes(value_))};
}

}  // namespace vintrel::db
