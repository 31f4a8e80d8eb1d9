/*
 * Converts statement values to and from the wire's tuple forms. EncodeParams writes a params
 * tuple: a one-byte count, then one type-code byte per value, then padding to the word, then each
 * value in its own encoding. DecodeRow reads one row tuple whose type codes are packed two to a
 * byte. It maps the engine's date and boolean codes back to plain SQLite values.
 */
#include "cluster/protocol/Tuples.h"

#include <string>

#include "cluster/protocol/ResultCodes.h"

namespace vintrel::cluster::protocol {

namespace {

EValueCode CodeOf(TWireValue::EType type) {
  switch (type) {
    case TWireValue::EType::Integer: return EValueCode::Integer;
    case TWireValue::EType::Float: return EValueCode::Float;
    case TWireValue::EType::Text: return EValueCode::Text;
    case TWireValue::EType::Blob: return EValueCode::Blob;
    case TWireValue::EType::Null: return EValueCode::Null;
  }
  // Any type value outside the enum's cases is sent with the null code.
  return EValueCode::Null;
}

void EncodeValue(TWireWriter& writer, const TWireValue& value) {
  switch (value.type) {
    case TWireValue::EType::Integer: writer.Int64(value.integer); break;
    case TWireValue::EType::Float: writer.Double(value.real); break;
    case TWireValue::EType::Text: writer.Text(value.bytes); break;
    case TWireValue::EType::Blob: writer.Blob(value.bytes); break;
    // A NULL still takes one zero word, matching DecodeValue, which consumes a word for the Null
    // code.
    case TWireValue::EType::Null: writer.Uint64(0); break;
  }
}

TWireValue DecodeValue(TWireReader& reader, unsigned code) {
  switch (static_cast<EValueCode>(code)) {
    case EValueCode::Integer:
    case EValueCode::UnixTime:
      return TWireValue::Integer(reader.Int64());
    case EValueCode::Boolean:
      // A boolean arrives as an unsigned word and keeps its bits as an integer.
      return TWireValue::Integer(static_cast<std::int64_t>(reader.Uint64()));
    case EValueCode::Float:
      return TWireValue::Float(reader.Double());
    case EValueCode::Text:
      return TWireValue::Text(reader.Text());
    case EValueCode::Iso8601: {
      std::string date = reader.Text();
      return date.empty() ? TWireValue::Null() : TWireValue::Text(std::move(date));
    }
    case EValueCode::Blob:
      return TWireValue::Blob(reader.Blob());
    case EValueCode::Null:
      reader.Uint64();
      return TWireValue::Null();
  }
  reader.Fail("unknown value type " + std::to_string(code));
}

}  // namespace

void EncodeParams(TWireWriter& writer, const std::vector<TWireValue>& params) {
  // The check comes before anything is written, because the count must fit the single byte below;
  // 256 values would wrap to 0.
  if (params.size() > kMaxParams) {
    throw EClusterError(EClusterError::EKind::Sql, kSqliteRange,
                        "at most " + std::to_string(kMaxParams) + " values per statement on the cluster");
  }
  writer.Uint8(static_cast<std::uint8_t>(params.size()));
  // Example: three values give 1 count byte and 3 code bytes, padded to one word; nine values give
  // 10 bytes, padded to two words.
  for (const TWireValue& value : params) writer.Uint8(static_cast<std::uint8_t>(CodeOf(value.type)));
  writer.Pad();
  for (const TWireValue& value : params) EncodeValue(writer, value);
}

void DecodeRow(TWireReader& reader, std::size_t columns, std::vector<TWireValue>& cells) {
  // Two 4-bit codes share a byte, rounded up: 3 columns need 2 header bytes, which Bytes then pads
  // to a whole word.
  const std::size_t headerBytes = (columns + 1) / 2;
  // The header is checked whole before any value is read: a row that
  // claims more columns than the message holds is refused at once.
  const std::string_view header = reader.Bytes(headerBytes);
  for (std::size_t i = 0; i < columns; ++i) {
    const auto byte = static_cast<unsigned char>(header[i / 2]);
    // Even columns take the low half byte and odd columns the high one; for example, byte 0x31
    // gives code 1 (integer) for column 0 and code 3 (text) for column 1.
    const unsigned code = i % 2 == 0 ? (byte & 0x0F) : (byte >> 4);
    cells.push_back(DecodeValue(reader, code));
  }
}

}  // namespace vintrel::cluster::protocol
