/*
 * Splits SQL text into tokens by consuming a string_view from the front. Each call to Next first
 * drops blanks and comments, then picks the kind of token from its first character and moves rest_
 * past exactly that token. Quoted pieces go through TakeQuoted, which also turns doubled quotes
 * back into one. String and blob literals come back with their text dropped.
 */
#include "cluster/SqlTokens.h"

#include <algorithm>

#include "text/TextUtil.h"

namespace vintrel::cluster {

namespace {

bool IsWordStart(char c) {
  // Bytes from 0x80 up count as letters, so every byte of a multi-byte UTF-8 character stays
  // inside a word.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Digits and '$' may continue a word but not start one: "a$1" is one word.
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TSqlTokens::SkipBlanksAndComments() {
  for (;;) {
    // '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
    while (!rest_.empty() && (rest_.front() == ' ' || (rest_.front() >= '\t' && rest_.front() <= '\r'))) {
      rest_.remove_prefix(1);
    }
    // A line comment goes up to and including its newline; the loop then runs again, so blanks and
    // further comments after it go too.
    if (rest_.starts_with("--")) {
      const std::size_t end = rest_.find('\n');
      rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    } else if (rest_.starts_with("/*")) {
      const std::size_t end = rest_.find("*/", 2);
      rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 2);
    } else {
      return;
    }
  }
}

// From an opening quote to its closing one; a doubled closing quote stands
// for itself (not inside [...]). An unclosed quote runs to the end.
std::string TSqlTokens::TakeQuoted(char close) {
  std::string inside;
  // Index 0 holds the opening quote.
  std::size_t i = 1;
  for (; i < rest_.size(); ++i) {
    if (rest_[i] != close) {
      inside.push_back(rest_[i]);
    } else if (close != ']' && i + 1 < rest_.size() && rest_[i + 1] == close) {
      inside.push_back(close);
      ++i;
    } else {
      break;
    }
  }
  // i + 1 also drops the closing quote. The min keeps an unclosed quote, where i equals the size,
  // within range.
  rest_.remove_prefix(std::min(i + 1, rest_.size()));
  return inside;
}

TSqlTokens::TToken TSqlTokens::Next() {
  SkipBlanksAndComments();
  if (rest_.empty()) return {};
  const char first = rest_.front();
  if (first == '\'') {
    TakeQuoted('\'');
    return {EKind::Literal, {}};
  }
  // X'..' is a blob literal: the X is dropped and the rest is read as a string.
  if ((first == 'x' || first == 'X') && rest_.size() > 1 && rest_[1] == '\'') {
    rest_.remove_prefix(1);
    TakeQuoted('\'');
    return {EKind::Literal, {}};
  }
  if (first == '"' || first == '`' || first == '[') {
    return {EKind::QuotedName, text::ToLowerAscii(TakeQuoted(first == '[' ? ']' : first))};
  }
  if (IsWordStart(first) || IsDigit(first)) {
    std::size_t length = 0;
    while (length < rest_.size() && (IsWordChar(rest_[length]) || (rest_[length] == '.' && IsDigit(first)))) ++length;
    TToken token{IsDigit(first) ? EKind::Number : EKind::Word, text::ToLowerAscii(rest_.substr(0, length))};
    rest_.remove_prefix(length);
    return token;
  }
  // Operators of two characters, such as "<=", come out as two tokens.
  rest_.remove_prefix(1);
  return {EKind::Punctuation, std::string(1, first)};
}

}  // namespace vintrel::cluster
