#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vintrel::text {

// ASCII-only case folding: names on the wire (fields, headers, extensions)
// are compared this way.
char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle);
// The text without leading and trailing spaces and tabs.
std::string_view TrimSpaces(std::string_view text);
// The value of one hexadecimal digit, or nullopt.
std::optional<unsigned> HexDigitValue(char c);

// UTF-8 to code points; each maximal invalid subsequence becomes U+FFFD, as
// browsers decode it.
std::u32string DecodeUtf8(std::string_view utf8);
// Appends the UTF-8 form of a code point; surrogates and values beyond
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace vintrel::text
