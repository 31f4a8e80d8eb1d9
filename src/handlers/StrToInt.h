#pragma once

#include <cstdint>
#include <string>

namespace vintrel::handlers {

// Reads a 32-bit signed integer written as an optional sign and decimal
// digits, nothing else (no blanks, no hex). Anything else fails with
// "'<text>' is not a valid integer value".
// Thread safety: a pure function, callable from any thread.
std::int32_t StrToInt(const std::string& text);

}  // namespace vintrel::handlers
