#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vintrel::db {

// Text forms of SQLite values, appended to out (hot path of the grid: no
// temporary strings, std::to_chars for numbers).

// Decimal digits, "-" for a negative value.
void AppendIntegerText(std::int64_t value, std::string& out);

// At most 15 significant digits without trailing zeros and "." as the
// separator; fixed notation for 1E-5 <= |value| < 1E15 (after rounding),
// otherwise scientific as 1E15, 1.5E20, 1E-6 (no "+", no leading zeros in
// the exponent). Zero, also -0, is "0"; infinities and NaN read "INF",
// "-INF" and "NAN".
void AppendFloatText(double value, std::string& out);

// A blob reads as the upper-case hexadecimal digits of its bytes (two per
// byte, like SQLite's hex()): lossless, and always valid text for a
// reply, whatever the bytes are.
void AppendBlobText(const void* data, std::size_t size, std::string& out);

}  // namespace vintrel::db
