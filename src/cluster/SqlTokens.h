#pragma once

#include <string>
#include <string_view>

namespace vintrel::cluster {

// SQL read token by token, just far enough to tell what a statement does:
// blanks and comments are skipped, names and keywords come back folded to
// lower case (quoted names without their quotes), a string or blob literal
// as one token, and every other character as a token of its own.
// Thread safety: one thread at a time; the text must outlive the reader.
class TSqlTokens {
 public:
  enum class EKind { End, Word, QuotedName, Literal, Number, Punctuation };
  struct TToken {
    EKind kind = EKind::End;
    std::string text;  // a word or name folded to lower case; the character of punctuation

    bool IsWord(std::string_view word) const { return kind == EKind::Word && text == word; }
    bool IsPunctuation(char c) const { return kind == EKind::Punctuation && text.size() == 1 && text[0] == c; }
  };

  explicit TSqlTokens(std::string_view sql) : rest_(sql) {}
  TToken Next();

 private:
  void SkipBlanksAndComments();
  std::string TakeQuoted(char close);

  std::string_view rest_;
};

}  // namespace vintrel::cluster
