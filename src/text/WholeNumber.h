#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace vintrel::text {

// Whether a leading "+" may stand before the digits ("-" always may, for
// a signed T).
enum class EPlusSign { Refused, Allowed };

// The whole number that text writes in decimal digits after an optional
// sign, when it fits T; nullopt for anything else: an empty text, blanks,
// a fraction, an exponent, hex, other digits than 0-9, a sign alone or two
// signs ("+-5"), or a value beyond T's range.
// Thread safety: a pure function, callable from any thread.
template <std::integral T>
std::optional<T> ParseWholeNumber(std::string_view text, EPlusSign plus = EPlusSign::Refused) {
  // from_chars itself takes "-" but not "+".
  if (plus == EPlusSign::Allowed && text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  const char* const end = text.data() + text.size();
  T value{};
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace vintrel::text
