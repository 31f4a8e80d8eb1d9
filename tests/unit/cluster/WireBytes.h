#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::cluster::testing {

// Bytes of the wire written out by hand, apart from the codec under test,
// so that a test compares the codec with the documented layout rather than
// with itself.
inline std::string Word(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

// Zeros up to the next whole word.
inline std::string Padded(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

inline std::string Text(std::string_view text) { return Padded(std::string(text) + '\0'); }

inline std::string Header(std::size_t bodyBytes, std::uint8_t type, std::uint8_t schema = 0) {
  std::string header = Word(bodyBytes / 8);
  header[4] = static_cast<char>(type);
  header[5] = static_cast<char>(schema);
  return header;
}

inline std::string Message(std::uint8_t type, const std::string& body, std::uint8_t schema = 0) {
  return Header(body.size(), type, schema) + body;
}

}  // namespace vintrel::cluster::testing
