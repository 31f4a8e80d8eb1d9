#include "handlers/JsonString.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vintrel::handlers {

namespace {

// Bytes each input byte takes in the output: 1 for a byte copied as it is,
// 2 for a short escape, 6 for \u00XX.
constexpr std::array<std::uint8_t, 256> kEscapedLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (int c = 0; c < 256; ++c) lengths[c] = c < 0x20 ? 6 : 1;
  for (const int c : {'"', '\\', '\t', '\n', '\f', '\r'}) lengths[c] = 2;
  return lengths;
}();

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  // Measured first, so the output grows once and is then written in place:
  // the tree and grid replies are made of many short values, where the
  // per-append bookkeeping cost more than the bytes.
  std::size_t escapedSize = 0;
  for (const char c : text) escapedSize += kEscapedLength[static_cast<unsigned char>(c)];
  const std::size_t start = out.size();
  out.resize(start + escapedSize + 2);
  char* p = out.data() + start;
  *p++ = '"';
  if (escapedSize == text.size()) {
    // Most values need no escaping at all.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p += text.size();
  } else {
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (kEscapedLength[c] == 1) {
        *p++ = ch;
        continue;
      }
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\t': *p++ = 't'; break;
        case '\n': *p++ = 'n'; break;
        case '\f': *p++ = 'f'; break;
        case '\r': *p++ = 'r'; break;
        default:
          *p++ = 'u';
          *p++ = '0';
          *p++ = '0';
          *p++ = hexDigits[c >> 4];
          *p++ = hexDigits[c & 0x0F];
      }
    }
  }
  *p = '"';
}

}  // namespace vintrel::handlers
