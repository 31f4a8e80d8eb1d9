#pragma once

#include <cstdint>
#include <string_view>

struct sqlite3_value;

namespace vintrel::db {

struct TRemoteValue;

// A value's storage type, numbered as SQLite numbers them (SQLITE_INTEGER
// ... SQLITE_NULL), so that a code written to a file keeps its meaning.
enum class EValueType : std::uint8_t { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

// One value that SQLite hands out (a column of the current row, or a row's
// old or new value in the pre-update hook), read where it lies. Valid only
// until the statement or the hook moves on.
// Thread safety: the connection's thread.
class TSqliteValue {
 public:
  explicit TSqliteValue(sqlite3_value* value) : value_(value) {}
  // A value of a remote database's row.
  explicit TSqliteValue(const TRemoteValue& value) : remote_(&value) {}

  // Null also when there is no value at all.
  EValueType Type() const;
  std::int64_t Int64() const;
  double Double() const;
  // The bytes of a text (UTF-8) or blob value; empty for NULL.
  std::string_view Bytes() const;

 private:
  sqlite3_value* value_ = nullptr;
  const TRemoteValue* remote_ = nullptr;
};

}  // namespace vintrel::db
