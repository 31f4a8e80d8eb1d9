#include "db/ValueText.h"

#include <charconv>
#include <cmath>

namespace vintrel::db {

namespace {

// Significant digits of the text form.
constexpr int kFloatPrecision = 15;
// Decimal exponents written in fixed notation: 1E-5 <= |v| < 1E15.
constexpr int kFixedMinExponent = -5;
constexpr int kFixedMaxExponent = 14;

}  // namespace

void AppendIntegerText(std::int64_t value, std::string& out) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendFloatText(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "INF" : "-INF";
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  // Rounding to 15 digits first decides the exponent (999999999999999.9
  // becomes 1E15), so the notation is chosen on the rounded value.
  char buffer[40];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, kFloatPrecision - 1);
  const char* p = buffer;
  const char* end = result.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[kFloatPrecision];
  int digitCount = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[digitCount++] = *p;
    ++p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  while (digitCount > 1 && digits[digitCount - 1] == '0') --digitCount;

  if (exponent >= kFixedMinExponent && exponent <= kFixedMaxExponent) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, static_cast<std::size_t>(digitCount));
    } else {
      const int integerDigits = exponent + 1;
      if (digitCount <= integerDigits) {
        out.append(digits, static_cast<std::size_t>(digitCount));
        out.append(static_cast<std::size_t>(integerDigits - digitCount), '0');
      } else {
        out.append(digits, static_cast<std::size_t>(integerDigits));
        out += '.';
        out.append(digits + integerDigits, static_cast<std::size_t>(digitCount - integerDigits));
      }
    }
    return;
  }
  out += digits[0];
  if (digitCount > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(digitCount - 1));
  }
  out += 'E';
  AppendIntegerText(exponent, out);
}

void AppendBlobText(const void* data, std::size_t size, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const unsigned char*>(data);
  out.reserve(out.size() + size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
}

}  // namespace vintrel::db
