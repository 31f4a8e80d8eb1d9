#include "handlers/StrToInt.h"

#include <charconv>
#include <stdexcept>

namespace vintrel::handlers {

std::int32_t StrToInt(const std::string& text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars takes "-" but not "+"; a "+" must still be followed by a digit.
  if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') ++begin;
  std::int32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, 10);
  if (begin == end || error != std::errc() || stop != end) {
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  }
  return value;
}

}  // namespace vintrel::handlers
