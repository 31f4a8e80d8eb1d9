#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/SqliteStatement.h"
#include "db/SqliteValue.h"

namespace vintrel::history {

// One value as SQLite stores it: its storage type and its bytes, so that
// it comes back exactly (a real stays a real, "007" stays text).
struct TStoredValue {
  // SQLite's own type codes (db::EValueType), written into the images.
  enum class EType : std::uint8_t { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };
  EType type = EType::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text (UTF-8) or blob

  static TStoredValue From(db::TSqliteValue value);
  static TStoredValue FromColumn(const db::TSqliteStatement& statement, int column) {
    return From(statement.ColumnValue(column));
  }
  // Binds the value, with its type, to the statement's parameter position.
  void Bind(db::TSqliteStatement& statement, int position) const;
  // Same type and same bytes (reals bit for bit).
  bool SameAs(const TStoredValue& other) const;
  // "integer", "real", "text", "blob" or "null".
  const char* TypeName() const;
};

struct TColumnValue {
  std::string name;
  TStoredValue value;
};

// A whole row: every column of the table by name, in the table's order.
using TRowImage = std::vector<TColumnValue>;

// The stored form of an image (a blob): per column the name's length (4
// bytes, little-endian) and bytes, the type code (1 byte), then for an
// integer or a real 8 bytes little-endian, for text or a blob the length (4
// bytes) and the bytes, for NULL nothing.
std::string EncodeImage(const TRowImage& image);
// A stored image that does not decode (cut short, an unknown type, no
// column at all): the file was changed by something other than the server.
class EDamagedImage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fails with EDamagedImage on a damaged image.
TRowImage DecodeImage(const std::string& encoded);

}  // namespace vintrel::history
