#pragma once

#include <string>
#include <string_view>

namespace vintrel::web {

// ASCII-only case folding: names on the wire (fields, headers, extensions)
// are compared this way.
char ToLowerAscii(char c);
std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle);

}  // namespace vintrel::web
