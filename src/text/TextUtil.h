#pragma once

#include <functional>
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
// The text without one pair of enclosing double quotes, if it has them.
std::string_view Unquoted(std::string_view text);
// The media type of a Content-Type value: the part before its parameters,
// without surrounding spaces and tabs (case kept).
std::string_view MediaTypeOf(std::string_view contentType);
// The value of one hexadecimal digit, or nullopt.
std::optional<unsigned> HexDigitValue(char c);

// What a decoder writes for bytes or code units that encode no character.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// UTF-8 to code points; each maximal invalid subsequence becomes U+FFFD, as
// browsers decode it.
std::u32string DecodeUtf8(std::string_view utf8);
// Appends the UTF-8 form of a code point; surrogates and values beyond
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Appends the HTML numeric character reference of a code point ("&#N;").
void AppendCharacterReference(std::string& out, char32_t codePoint);

// The text with each "{{Name}}" replaced by valueOf("Name"), in one pass from
// left to right, so that a value is never searched for placeholders. A name
// for which valueOf gives nullopt keeps its braces as text.
std::string FillPlaceholders(std::string_view text,
                             const std::function<std::optional<std::string>(std::string_view)>& valueOf);

}  // namespace vintrel::text
