/*
 * Scans statement text without SQLite, knowing quoted literals and names and both comment forms.
 * HoldsSeveralStatements looks for a semicolon outside quotes and comments with anything but
 * blanks and more semicolons after it; FirstWord and ReadsRows classify a statement by its leading
 * keyword.
 */
#include "db/StatementText.h"

#include <cctype>

namespace vintrel::db {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The position after blanks and comments from i.
std::size_t SkipBlanks(std::string_view sql, std::size_t i) {
  while (i < sql.size()) {
    if (IsSpace(sql[i])) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      const std::size_t end = sql.find('\n', i);
      // An unterminated comment runs to the end of the text.
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

bool HoldsSeveralStatements(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A quoted literal or name; a doubled quote stays inside it.
      const char close = c == '[' ? ']' : c;
      ++i;
      while (i < sql.size()) {
        if (sql[i] == close) {
          // 'it''s' stays one literal; brackets have no doubled form, so the first ']' ends the
          // name.
          if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
    } else if (sql.substr(i, 2) == "--" || sql.substr(i, 2) == "/*") {
      i = SkipBlanks(sql, i);
    } else if (c == ';') {
      // Only blanks, comments and more semicolons may follow.
      for (i = SkipBlanks(sql, i + 1); i < sql.size() && sql[i] == ';'; i = SkipBlanks(sql, i + 1)) {
      }
      // For "select 1; ;" nothing is left and the result is false; for "select 1; select 2" it is
      // true.
      return i < sql.size();
    } else {
      ++i;
    }
  }
  return false;
}

std::string_view FirstWord(std::string_view sql, char (&buffer)[16]) {
  std::size_t i = SkipBlanks(sql, 0);
  std::size_t n = 0;
  // Stops at the first non-letter or after 16 letters, so a longer word is cut short and matches
  // none of the keywords.
  while (i < sql.size() && n < sizeof buffer && std::isalpha(static_cast<unsigned char>(sql[i]))) {
    buffer[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
  }
  return {buffer, n};
}

bool ReadsRows(std::string_view sql) {
  char buffer[16];
  const std::string_view word = FirstWord(sql, buffer);
  return word == "select" || word == "values" || word == "with" || word == "pragma" || word == "explain";
}

}  // namespace vintrel::db
