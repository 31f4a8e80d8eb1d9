#pragma once

#include <string>

#include "db/FDParam.h"

namespace vintrel::handlers {

// Reads a number written as an optional sign, digits, an optional fraction
// and an optional exponent ("10", "-2.5", ".5", "1E20"). Integers within the
// 64-bit range become integer parameters, every other number a floating
// point one. Anything else (blanks, hex, "inf", an empty text, a value out
// of the floating point range) fails with "'<text>' is not a valid number".
// Thread safety: a pure function, callable from any thread.
db::TFDParam NumberParam(const std::string& text);

}  // namespace vintrel::handlers
