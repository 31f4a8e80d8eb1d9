/*
 * Turns SQLite values into TStoredValue copies and back into statement parameters, compares them
 * exactly, and packs whole row images into one byte string. EncodeImage writes each column with
 * PutUint and PutBytes in little-endian order. DecodeImage reads the same layout back through
 * TReader, which throws EDamagedImage as soon as fewer bytes remain than a field needs. The
 * static_asserts tie EType to db::EValueType, so From can cast a value's type straight across.
 */
#include "history/RowImage.h"

#include <bit>
#include <stdexcept>

namespace vintrel::history {

// These asserts let From cast value.Type() directly and keep the stored type codes equal to
// SQLite's; if either numbering moves, the build stops instead of images being read with the wrong
// types.
static_assert(static_cast<int>(TStoredValue::EType::Integer) == static_cast<int>(db::EValueType::Integer));
static_assert(static_cast<int>(TStoredValue::EType::Real) == static_cast<int>(db::EValueType::Float));
static_assert(static_cast<int>(TStoredValue::EType::Text) == static_cast<int>(db::EValueType::Text));
static_assert(static_cast<int>(TStoredValue::EType::Blob) == static_cast<int>(db::EValueType::Blob));
static_assert(static_cast<int>(TStoredValue::EType::Null) == static_cast<int>(db::EValueType::Null));

namespace {

constexpr char kDamaged[] = "A recorded row image is damaged";

// Appends the low `bytes` bytes of value, least significant first; value 0x0102 with 4 bytes
// appends 02 01 00 00.
void PutUint(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutBytes(std::string& out, const std::string& bytes) {
  // The length prefix has only 4 bytes. The check runs before this value's prefix goes in, but
  // earlier columns are already in out.
  if (bytes.size() > 0xFFFFFFFFu) throw std::length_error("A value of more than 4 GiB cannot be recorded");
  PutUint(out, bytes.size(), 4);
  out.append(bytes);
}

// Reads the encoded form from the front, failing on a short or damaged text.
class TReader {
 public:
  // Keeps a reference, so the encoded string must outlive the reader.
  explicit TReader(const std::string& text) : text_(text) {}
  bool AtEnd() const { return position_ == text_.size(); }

  // Mirrors PutUint. Need runs first, so a short text throws instead of reading past its end.
  std::uint64_t Uint(int bytes) {
    Need(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(text_[position_++])} << (8 * i);
    return value;
  }

  // A damaged length larger than what remains is caught by Need before substr runs.
  std::string Bytes() {
    const auto size = static_cast<std::size_t>(Uint(4));
    Need(size);
    std::string bytes = text_.substr(position_, size);
    position_ += size;
    return bytes;
  }

 private:
  // Compares the remaining room rather than position_ + size: position_ never passes text_.size(),
  // so the subtraction cannot wrap, whereas a huge damaged length added to position_ could.
  void Need(std::size_t size) const {
    if (text_.size() - position_ < size) throw EDamagedImage(kDamaged);
  }
  const std::string& text_;
  std::size_t position_ = 0;
};

}  // namespace

// Text and Blob both keep their raw bytes; only the type code tells them apart.
TStoredValue TStoredValue::From(db::TSqliteValue value) {
  TStoredValue stored;
  stored.type = static_cast<EType>(value.Type());
  switch (stored.type) {
    case EType::Integer: stored.integer = value.Int64(); break;
    case EType::Real: stored.real = value.Double(); break;
    case EType::Text:
    case EType::Blob: stored.bytes = value.Bytes(); break;
    case EType::Null: break;
  }
  return stored;
}

void TStoredValue::Bind(db::TSqliteStatement& statement, int position) const {
  switch (type) {
    case EType::Integer: statement.BindInt64(position, integer); break;
    case EType::Real: statement.BindDouble(position, real); break;
    case EType::Text: statement.BindText(position, bytes); break;
    case EType::Blob: statement.BindBlob(position, bytes); break;
    case EType::Null: statement.BindNull(position); break;
  }
}

// Reals are compared bit for bit, so 0.0 and -0.0 differ and a NaN equals a NaN with the same
// bits; Undo relies on this exactness to decide that a row has not changed.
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

// For example, a column "a" holding the integer 7 encodes to 14 bytes: 01 00 00 00, 'a', type 01,
// then 07 followed by seven zero bytes.
std::string EncodeImage(const TRowImage& image) {
  std::string out;
  for (const TColumnValue& column : image) {
    PutBytes(out, column.name);
    const TStoredValue& value = column.value;
    out.push_back(static_cast<char>(value.type));
    switch (value.type) {
      // The signed integer is written as its two's-complement bits; DecodeImage casts them back.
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
    // The code is range-checked before the cast, so an unknown byte throws here instead of
    // becoming an EType that the switch below never handles.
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
