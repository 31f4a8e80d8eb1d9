#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::cluster::protocol {

// The engine's wire is made of 8-byte words, little endian. The writer
// appends fields in that form; text and blobs are padded with zeros to the
// next whole word.
// Thread safety: one thread at a time.
class TWireWriter {
 public:
  void Uint64(std::uint64_t value);
  void Int64(std::int64_t value);
  void Double(double value);
  // Raw little-endian fields narrower than a word; the caller pads.
  void Uint32(std::uint32_t value);
  void Uint8(std::uint8_t value);
  // Zero-terminated UTF-8. The wire's text ends at its first NUL, so a text
  // holding one would reach the engine cut short: it is refused instead
  // (EClusterError Sql, SQLITE_MISUSE), before anything is sent.
  void Text(std::string_view text);
  // The length as a word, then the bytes.
  void Blob(std::string_view bytes);
  // Zeros up to the next whole word.
  void Pad();

  const std::string& Bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Words needed for `bytes` bytes.
constexpr std::size_t WordsFor(std::size_t bytes) { return (bytes + 7) / 8; }

}  // namespace vintrel::cluster::protocol
