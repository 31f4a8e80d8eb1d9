/*
 * Provides text helpers: ASCII case folding and comparison, trimming and unquoting, UTF-8 decoding
 * and encoding, HTML character references and one-pass placeholder filling. None keeps state. The
 * case-insensitive functions all build on the one-character ToLowerAscii, so bytes outside A-Z,
 * including every non-ASCII UTF-8 byte, compare exactly.
 */
#include "text/TextUtil.h"

#include <algorithm>
#include <cstdint>

namespace vintrel::text {

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
  // An empty needle is found in any text, even an empty one.
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsIgnoreCase(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int needed = 0;
    char32_t codePoint = 0;
    // Bounds of the second byte exclude overlong forms and surrogates.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      codePoint = lead & 0x0F;
      // E0 needs A0..BF next, or the code point would fit in two bytes; ED needs 80..9F, or it
      // would be a surrogate.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      codePoint = lead & 0x07;
      // F0 needs 90..BF next, or the code point would fit in three bytes; F4 needs 80..8F, or it
      // would pass U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Bytes 80..C1 and F5..FF never start a character: each becomes one U+FFFD.
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= utf8.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<unsigned char>(utf8[j]);
      if (next < low || next > high) {
        complete = false;
        break;
      }
      // Only the first continuation byte has narrowed bounds; the rest may be any 80..BF.
      low = 0x80;
      high = 0xBF;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    out.push_back(complete ? codePoint : kReplacementCharacter);
    // On a mismatch, j still points at the offending byte, which is read again as a new lead: "E2
    // 82 41" gives one U+FFFD and then "A".
    i = j;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = kReplacementCharacter;
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    // Example: U+20AC falls in the three-byte range and becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view Unquoted(std::string_view text) {
  // Both ends must be quotes and there must be at least two characters, so a lone '"' is kept as
  // it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

std::string_view MediaTypeOf(std::string_view contentType) {
  // With no ';', find gives npos and the whole value is trimmed.
  return TrimSpaces(contentType.substr(0, contentType.find(';')));
}

void AppendCharacterReference(std::string& out, char32_t codePoint) {
  out += "&#";
  // The number is written in decimal: U+00E9 gives "&#233;".
  out += std::to_string(static_cast<std::uint32_t>(codePoint));
  out += ';';
}

std::string FillPlaceholders(std::string_view text,
                             const std::function<std::optional<std::string>(std::string_view)>& valueOf) {
  std::string filled;
  filled.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find("{{", pos);
    // Text with no "{{", or with a "{{" that has no "}}" after it, ends the loop, and the rest is
    // copied unchanged.
    const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    filled.append(text, pos, open - pos);
    // The name is everything between this "{{" and the next "}}", so "{{a{{b}}" first asks for
    // "a{{b".
    if (const auto value = valueOf(text.substr(open + 2, close - open - 2))) {
      filled += *value;
      pos = close + 2;
    } else {
      filled.append("{{");
      // Only the opening braces are skipped, so a placeholder inside a refused name is still
      // tried: after "a{{b" is refused, "b" is asked for.
      pos = open + 2;
    }
  }
  // Copies whatever follows the last placeholder that was replaced or skipped.
  filled.append(text.substr(std::min(pos, text.size())));
  return filled;
}

std::optional<unsigned> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace vintrel::text
