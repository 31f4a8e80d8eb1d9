#include "handlers/NumberParam.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace vintrel::handlers {

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Checks the whole text against sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
// and reports whether it is a plain integer (no fraction, no exponent).
bool MatchesNumberSyntax(const std::string& text, bool& isInteger) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  isInteger = true;
  if (i < n && text[i] == '.') {
    isInteger = false;
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    isInteger = false;
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == n;
}

[[noreturn]] void ThrowNotANumber(const std::string& text) {
  throw std::runtime_error("'" + text + "' is not a valid number");
}

}  // namespace

db::TFDParam NumberParam(const std::string& text) {
  bool isInteger = false;
  if (!MatchesNumberSyntax(text, isInteger)) ThrowNotANumber(text);
  // from_chars accepts a leading "-" but not "+".
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  if (isInteger) {
    std::int64_t integer = 0;
    const auto [stop, error] = std::from_chars(begin, end, integer);
    if (error == std::errc() && stop == end) return integer;
    // Beyond 64 bits: stored as floating point, as the engine does with such a literal.
  }
  double real = 0;
  const auto [stop, error] = std::from_chars(begin, end, real, std::chars_format::general);
  if (error != std::errc() || stop != end || !std::isfinite(real)) ThrowNotANumber(text);
  return real;
}

}  // namespace vintrel::handlers
