/*
 * Folds only the letters A to Z, leaving all other bytes unchanged, and builds case-blind equality
 * and substring search on that.
 */
#include "web/TextUtil.h"

#include <algorithm>

namespace vintrel::web {

// 'Q' becomes 'Q' - 'A' + 'a', which is 'q'.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, so std::equal never reads past b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
  // An empty needle matches any haystack, even an empty one.
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  // Tries every start offset: a 3-byte needle in 5 bytes tries 0, 1 and 2.
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsIgnoreCase(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

}  // namespace vintrel::web
