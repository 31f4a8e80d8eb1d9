#include "db/SqliteValue.h"

#include <sqlite3.h>

namespace vintrel::db {

static_assert(static_cast<int>(EValueType::Integer) == SQLITE_INTEGER);
static_assert(static_cast<int>(EValueType::Float) == SQLITE_FLOAT);
static_assert(static_cast<int>(EValueType::Text) == SQLITE_TEXT);
static_assert(static_cast<int>(EValueType::Blob) == SQLITE_BLOB);
static_assert(static_cast<int>(EValueType::Null) == SQLITE_NULL);

EValueType TSqliteValue::Type() const {
  return value_ == nullptr ? EValueType::Null : static_cast<EValueType>(sqlite3_value_type(value_));
}

std::int64_t TSqliteValue::Int64() const { return value_ == nullptr ? 0 : sqlite3_value_int64(value_); }

double TSqliteValue::Double() const { return value_ == nullptr ? 0 : sqlite3_value_double(value_); }

std::string_view TSqliteValue::Bytes() const {
  // The pointer first, then the size: reading the size first could give the
  // size of another encoding.
  const void* data = nullptr;
  switch (Type()) {
    case EValueType::Blob: data = sqlite3_value_blob(value_); break;
    case EValueType::Text: data = sqlite3_value_text(value_); break;
    default: return {};
  }
  if (data == nullptr) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_value_bytes(value_))};
}

}  // namespace vintrel::db
