/*
 * Appends fields to a growing byte string in little-endian order, and pads text and blobs to whole
 * words so FrameMessage can frame the result.
 */
#include "cluster/protocol/WireWriter.h"

#include <bit>

#include "cluster/ClusterClient.h"
#include "cluster/protocol/ResultCodes.h"

namespace vintrel::cluster::protocol {

void TWireWriter::Uint64(std::uint64_t value) {
  // The lowest byte goes first, the order in which TWireReader::PeekUint64 reassembles a word.
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void TWireWriter::Int64(std::int64_t value) { Uint64(static_cast<std::uint64_t>(value)); }

void TWireWriter::Double(double value) { Uint64(std::bit_cast<std::uint64_t>(value)); }

void TWireWriter::Uint32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void TWireWriter::Uint8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }

void TWireWriter::Text(std::string_view text) {
  // The check comes before anything is appended, so a refused text leaves the buffer unchanged.
  if (text.find('\0') != std::string_view::npos) {
    throw EClusterError(EClusterError::EKind::Sql, kSqliteMisuse,
                        "a text with a NUL character cannot be sent to the cluster");
  }
  bytes_.append(text);
  bytes_.push_back('\0');
  Pad();
}

void TWireWriter::Blob(std::string_view bytes) {
  Uint64(bytes.size());
  bytes_.append(bytes);
  Pad();
}

// Rounds the length up to a multiple of 8 with zero bytes; a buffer that is already aligned is
// left as it is.
void TWireWriter::Pad() { bytes_.resize(WordsFor(bytes_.size()) * 8, '\0'); }

}  // namespace vintrel::cluster::protocol
