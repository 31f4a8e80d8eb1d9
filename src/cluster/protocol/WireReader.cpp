/*
 * Implements the checked little-endian reads over the unread rest of one body. Each read calls
 * Need for the bytes it is about to take and then removes them from the front of rest_. Text, Blob
 * and Bytes also skip the padding to the next word, so the field after them starts word-aligned.
 * Any shortfall goes through Fail to ThrowMalformed, carrying the message's name.
 */
#include "cluster/protocol/WireReader.h"

#include <bit>
#include <cstring>

#include "cluster/ClusterClient.h"
#include "cluster/protocol/WireWriter.h"

namespace vintrel::cluster::protocol {

void ThrowMalformed(std::string_view what, std::string_view why) {
  throw EClusterError(EClusterError::EKind::Protocol, 0,
                      "malformed " + std::string(what) + " from the cluster: " + std::string(why));
}

void TWireReader::Fail(std::string_view why) const { ThrowMalformed(what_, why); }

void TWireReader::Need(std::size_t bytes) const {
  if (bytes > rest_.size()) Fail("the message ends inside a field");
}

std::uint64_t TWireReader::PeekUint64() const {
  Need(8);
  std::uint64_t value = 0;
  // Assembled from byte 7 down to byte 0, so the first byte on the wire is the least significant;
  // bytes 01 followed by seven zeros read as 1.
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
  return value;
}

std::uint64_t TWireReader::Uint64() {
  const std::uint64_t value = PeekUint64();
  rest_.remove_prefix(8);
  return value;
}

std::int64_t TWireReader::Int64() { return static_cast<std::int64_t>(Uint64()); }

// The word's bits are reinterpreted as a double, the inverse of TWireWriter::Double.
double TWireReader::Double() { return std::bit_cast<double>(Uint64()); }

// Unlike the word reads, this leaves rest_ in the middle of a word; the caller reads or skips the
// other half itself.
std::uint32_t TWireReader::Uint32() {
  Need(4);
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
  rest_.remove_prefix(4);
  return value;
}

std::string TWireReader::Text() {
  // The terminator is searched over the whole rest, so a text ends at its first zero, and a
  // missing one is refused.
  const void* nul = std::memchr(rest_.data(), '\0', rest_.size());
  if (nul == nullptr) Fail("text without its terminating zero");
  const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - rest_.data());
  std::string text(rest_.substr(0, length));
  // The zero counts toward the field: a 7-character text takes exactly one word, and an
  // 8-character text takes two.
  const std::size_t padded = WordsFor(length + 1) * 8;
  Need(padded);
  rest_.remove_prefix(padded);
  return text;
}

std::string TWireReader::Blob() {
  const std::uint64_t length = Uint64();
  // Checked before the cast to size_t, so a length larger than the body fails cleanly even where
  // size_t is narrower than 64 bits.
  if (length > rest_.size()) Fail("a blob longer than the message");
  return std::string(Bytes(static_cast<std::size_t>(length)));
}

std::string_view TWireReader::Bytes(std::size_t count) {
  Need(count);
  const std::string_view bytes = rest_.substr(0, count);
  rest_.remove_prefix(count);
  // The returned view points into the body, so it is valid only while the body lives.
  SkipPadding(count);
  return bytes;
}

void TWireReader::SkipPadding(std::size_t fieldBytes) {
  // Example: a 5-byte field has 3 padding bytes, and a 16-byte field has none.
  const std::size_t padding = WordsFor(fieldBytes) * 8 - fieldBytes;
  Need(padding);
  rest_.remove_prefix(padding);
}

void TWireReader::ExpectEnd() const {
  if (!rest_.empty()) Fail("bytes after the last field");
}

}  // namespace vintrel::cluster::protocol
