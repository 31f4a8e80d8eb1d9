/*
 * Converts text to a 32-bit integer through the shared whole-number parser, allowing a leading
 * plus sign.
 */
#include "handlers/StrToInt.h"

#include <stdexcept>

#include "text/WholeNumber.h"

namespace vintrel::handlers {

std::int32_t StrToInt(const std::string& text) {
  if (const auto value = text::ParseWholeNumber<std::int32_t>(text, text::EPlusSign::Allowed)) return *value;
  throw std::runtime_error("'" + text + "' is not a valid integer value");
}

}  // namespace vintrel::handlers
