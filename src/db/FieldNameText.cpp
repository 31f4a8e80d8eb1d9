/*
 * Decides whether a column name may stand unquoted and otherwise wraps it in double quotes.
 */
#include "db/FieldNameText.h"

#include <sqlite3.h>

namespace vintrel::db {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || !IsLetter(name[0])) return false;
  for (char c : name) {
    if (!IsLetter(c) && !IsDigit(c) && c != '#' && c != '$') return false;
  }
  // sqlite3_keyword_check is nonzero for a keyword, so a name such as "order" gets quoted.
  return sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0;
}

}  // namespace

std::string FieldNameText(const std::string& name) {
  if (IsPlainIdentifier(name)) return name;
  std::string quoted = "\"";
  for (char c : name) {
    // Each inner quote is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace vintrel::db
