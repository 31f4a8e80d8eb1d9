/*
 * Parses test text with a recursive-descent reader that holds only a view of the text and a cursor
 * position. Parse starts one ReadValue at depth 0, which looks at the first non-blank character
 * and hands over to ReadObject, ReadArray, ReadString or ReadNumber, or matches null, true or
 * false. Objects and arrays recurse with depth + 1, and the whole text must be used up apart from
 * trailing blanks. Strings are decoded to UTF-8 bytes, so a test can compare a handler's escaped
 * output with its input, while numbers keep their source text. Any failure returns false up the
 * chain, and Parse then answers nullopt.
 */
#pragma once

// A small strict JSON reader for tests: tells whether a text is one valid
// JSON value and gives back the decoded value tree, so tests can check that
// strings round-trip through the handlers' escaping.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/TextUtil.h"

namespace vintrel::testing {

// A decoded node in which Kind says which fields matter: Items for an array and Members for an
// object, where a repeated name is kept as a second pair.
struct TJsonValue {
  enum class EKind { Null, Bool, Number, String, Array, Object } Kind = EKind::Null;
  std::string Text;  // string value, or the number's text, or "true"/"false"
  std::vector<TJsonValue> Items;
  std::vector<std::pair<std::string, TJsonValue>> Members;  // in text order

  // Uses at(), so an index past the end throws std::out_of_range instead of reading past the
  // vector.
  const TJsonValue& operator[](std::size_t index) const { return Items.at(index); }
  // A linear search in text order: with a repeated name the first pair wins, and a missing name
  // gives nullptr, which callers dereference only when they expect the member to be there.
  const TJsonValue* Member(std::string_view name) const {
    for (const auto& [memberName, value] : Members)
      if (memberName == name) return &value;
    return nullptr;
  }
};

class TJsonReader {
 public:
  // The value of the whole text, or nullopt when it is not exactly one JSON value.
  static std::optional<TJsonValue> Parse(std::string_view text) {
    TJsonReader reader(text);
    TJsonValue value;
    // ReadValue skips leading blanks itself. Trailing blanks are skipped here, so " 1 " parses,
    // while "1 2" leaves pos_ on the 2 and the check below refuses it.
    if (!reader.ReadValue(value, 0)) return std::nullopt;
    reader.SkipBlanks();
    if (reader.pos_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit TJsonReader(std::string_view text) : text_(text) {}

  // Only these four characters count as blanks, so a form feed or any other byte ends the skip.
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                    text_[pos_] == '\r'))
      ++pos_;
  }
  // Skips blanks before it looks, so any structural character may be preceded by whitespace.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Compares without skipping blanks, and substr stops at the end, so a short tail simply fails to
  // match. Nothing after the word is checked: in "nullx" the x is left for the caller, and the
  // parse then fails there.
  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool ReadValue(TJsonValue& value, int depth) {
    // Caps nesting at 200 levels of arrays and objects, which bounds the recursion depth for
    // deeply nested input.
    if (depth > 200) return false;
    SkipBlanks();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return ReadObject(value, depth);
    if (c == '[') return ReadArray(value, depth);
    if (c == '"') {
      value.Kind = TJsonValue::EKind::String;
      return ReadString(value.Text);
    }
    // A null keeps the default Kind Null, so nothing has to be set.
    if (TakeWord("null")) return true;
    if (TakeWord("true") || TakeWord("false")) {
      value.Kind = TJsonValue::EKind::Bool;
      return true;
    }
    // Anything else must be a number, and ReadNumber refuses a first character that is neither '-'
    // nor a digit.
    return ReadNumber(value);
  }

  bool ReadObject(TJsonValue& value, int depth) {
    value.Kind = TJsonValue::EKind::Object;
    // Steps over the '{' that ReadValue saw; Take('}') then accepts an empty object.
    ++pos_;
    if (Take('}')) return true;
    do {
      SkipBlanks();
      std::string name;
      // A name must be a string that starts right after the blanks, so a trailing comma before '}'
      // fails here because the next character is not a quote.
      if (pos_ >= text_.size() || text_[pos_] != '"' || !ReadString(name) || !Take(':')) return false;
      TJsonValue member;
      if (!ReadValue(member, depth + 1)) return false;
      value.Members.emplace_back(std::move(name), std::move(member));
    } while (Take(','));
    return Take('}');
  }

  bool ReadArray(TJsonValue& value, int depth) {
    value.Kind = TJsonValue::EKind::Array;
    ++pos_;
    // An empty array. A trailing comma, as in [1,], fails because ReadValue then meets ']' and
    // ReadNumber refuses it.
    if (Take(']')) return true;
    do {
      TJsonValue item;
      if (!ReadValue(item, depth + 1)) return false;
      value.Items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  // Scans an optional '-', digits, an optional fraction and an optional exponent, and each
  // digits() call must take at least one digit, so "-", "1." and "1e" all fail. For "-1.5e+3"
  // every step passes and Text keeps those seven characters unconverted.
  bool ReadNumber(TJsonValue& value) {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (!digits()) return false;
    if (pos_ < text_.size() && text_[pos_] == '.' && (++pos_, !digits())) return false;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    value.Kind = TJsonValue::EKind::Number;
    value.Text = std::string(text_.substr(start, pos_ - start));
    return true;
  }

  // Picks one to four bytes by range. For example U+00E9 is below 0x800, giving 0xC0 | 3 = 0xC3
  // followed by 0x80 | 0x29 = 0xA9.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // Reads exactly four hex digits, most significant first. pos_ moves on even when a digit is
  // rejected, but the whole parse then fails anyway.
  bool ReadHex4(std::uint32_t& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      const std::optional<unsigned> digit = text::HexDigitValue(c);
      if (!digit) return false;
      code |= *digit;
    }
    return true;
  }

  // Expects pos_ on the opening quote, appends the decoded bytes to out and leaves pos_ just after
  // the closing quote. Bytes of 0x80 and above are copied as they are, so UTF-8 text passes
  // through unchanged.
  bool ReadString(std::string& out) {
    ++pos_;  // opening quote
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // control characters must be escaped
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char escape = text_[pos_++];
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t code = 0;
          if (!ReadHex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            std::uint32_t low = 0;
            if (!TakeWord("\\u") || !ReadHex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    // The text ended before a closing quote.
    return false;
  }

  // Only a view, so the text passed to Parse must live for that call, which is the reader's whole
  // lifetime.
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace vintrel::testing
