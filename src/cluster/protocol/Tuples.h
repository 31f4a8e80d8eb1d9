#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cluster/ClusterClient.h"
#include "cluster/protocol/WireReader.h"
#include "cluster/protocol/WireWriter.h"

namespace vintrel::cluster::protocol {

// Type codes of values on the wire: SQLite's own, and three the engine adds
// for columns declared DATETIME/DATE/TIMESTAMP or BOOLEAN.
enum class EValueCode : std::uint8_t {
  Integer = 1,
  Float = 2,
  Text = 3,
  Blob = 4,
  Null = 5,
  UnixTime = 9,
  Iso8601 = 10,
  Boolean = 11,
};

// The most values one statement may carry: the params tuple of schema 0
// counts them in one byte. (Schema 1, with a four-byte count, is refused by
// the engine this client speaks to, Debian 12's 1.11.)
inline constexpr std::size_t kMaxParams = 255;

// Statement values as a params tuple of schema 0: the count, one type code a
// byte, padding, the values. More than kMaxParams values are refused (Sql,
// SQLITE_RANGE), and so is a text value holding a NUL byte (see
// TWireWriter::Text), before anything is sent.
void EncodeParams(TWireWriter& writer, const std::vector<TWireValue>& params);

// One row tuple of `columns` values (4-bit type codes, then the values),
// appended to `cells`. The engine's own types, which it uses for columns
// declared DATETIME, DATE, TIMESTAMP or BOOLEAN, come back as SQLite stores
// them: a unix time and a boolean as an integer, an ISO-8601 date as text.
// The engine sends a NULL in such a date column as an empty date: that comes
// back as NULL (and so does an empty text stored there, which the wire
// cannot tell apart).
void DecodeRow(TWireReader& reader, std::size_t columns, std::vector<TWireValue>& cells);

}  // namespace vintrel::cluster::protocol
