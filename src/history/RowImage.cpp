#include "history/RowImage.h"

#include <sqlite3.h>

#include <bit>
#include <stdexcept>

namespace vintrel::history {

namespace {

constexpr char kDamaged[] = "A recorded row image is damaged";

void PutUint(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutBytes(std::string& out, const std::string& bytes) {
  if (bytes.size() > 0xFFFFFFFFu) throw std::length_error("A value of more than 4 GiB cannot be recorded");
  PutUint(out, bytes.size(), 4);
  out.append(bytes);
}

// Reads the encoded form from the front, failing on a short or damaged text.
class TReader {
 public:
  explicit TReader(const std::string& text) : text_(text) {}
  bool AtEnd() const { return position_ == text_.size(); }

  std::uint64_t Uint(int bytes) {
    Need(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(text_[position_++])} << (8 * i);
    return value;
  }

  std::string Bytes() {
    const auto size = static_cast<std::size_t>(Uint(4));
    Need(size);
    std::string bytes = text_.substr(position_, size);
    position_ += size;
    return bytes;
  }

 private:
  void Need(std::size_t size) const {
    if (text_.size() - position_ < size) throw EDamagedImage(kDamaged);
  }
  const std::string& text_;
  std::size_t position_ = 0;
};

}  // namespace

TStoredValue TStoredValue::FromEngine(sqlite3_value* value) {
  TStoredValue stored;
  if (value == nullptr) return stored;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      stored.type = EType::Integer;
      stored.integer = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      stored.type = EType::Real;
      stored.real = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT: {
      stored.type = EType::Text;
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      stored.bytes.assign(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
      break;
    }
    case SQLITE_BLOB: {
      stored.type = EType::Blob;
      const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
      if (blob != nullptr) stored.bytes.assign(blob, static_cast<std::size_t>(sqlite3_value_bytes(value)));
      break;
    }
    default:
      break;
  }
  return stored;
}

TStoredValue TStoredValue::FromColumn(sqlite3_stmt* statement, int column) {
  return FromEngine(sqlite3_column_value(statement, column));
}

void TStoredValue::Bind(sqlite3_stmt* statement, int position) const {
  int rc = SQLITE_OK;
  switch (type) {
    case EType::Integer: rc = sqlite3_bind_int64(statement, position, integer); break;
    case EType::Real: rc = sqlite3_bind_double(statement, position, real); break;
    case EType::Text:
      rc = sqlite3_bind_text64(statement, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case EType::Blob: rc = sqlite3_bind_blob64(statement, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT); break;
    case EType::Null: rc = sqlite3_bind_null(statement, position); break;
  }
  if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errstr(rc));
}

bool TStoredValue::SameAs(const TStoredValue& other) const {
  if (type != other.type) return false;
  switch (type) {
    case EType::Integer: return integer == other.integer;
    case EType::Real: return std::bit_cast<std::uint64_t>(real) == std::bit_cast<std::uint64_t>(other.real);
    case EType::Text:
    case EType::Blob: return bytes == other.bytes;
    case EType::Null: return true;
  }
  return false;
}

const char* TStoredValue::TypeName() const {
  switch (type) {
    case EType::Integer: return "integer";
    case EType::Real: return "real";
    case EType::Text: return "text";
    case EType::Blob: return "blob";
    case EType::Null: return "null";
  }
  return "null";
}

std::string EncodeImage(const TRowImage& image) {
  std::string out;
  for (const TColumnValue& column : image) {
    PutBytes(out, column.name);
    const TStoredValue& value = column.value;
    out.push_back(static_cast<char>(value.type));
    switch (value.type) {
      case TStoredValue::EType::Integer: PutUint(out, static_cast<std::uint64_t>(value.integer), 8); break;
      case TStoredValue::EType::Real: PutUint(out, std::bit_cast<std::uint64_t>(value.real), 8); break;
      case TStoredValue::EType::Text:
      case TStoredValue::EType::Blob: PutBytes(out, value.bytes); break;
      case TStoredValue::EType::Null: break;
    }
  }
  return out;
}

TRowImage DecodeImage(const std::string& encoded) {
  TRowImage image;
  TReader reader(encoded);
  while (!reader.AtEnd()) {
    TColumnValue column;
    column.name = reader.Bytes();
    const auto code = reader.Uint(1);
    if (code < 1 || code > 5) throw EDamagedImage(kDamaged);
    column.value.type = static_cast<TStoredValue::EType>(code);
    switch (column.value.type) {
      case TStoredValue::EType::Integer: column.value.integer = static_cast<std::int64_t>(reader.Uint(8)); break;
      case TStoredValue::EType::Real: column.value.real = std::bit_cast<double>(reader.Uint(8)); break;
      case TStoredValue::EType::Text:
      case TStoredValue::EType::Blob: column.value.bytes = reader.Bytes(); break;
      case TStoredValue::EType::Null: break;
    }
    image.push_back(std::move(column));
  }
  // Every row has a column: an empty image was never recorded.
  if (image.empty()) throw EDamagedImage(kDamaged);
  return image;
}

}  // namespace vintrel::history
