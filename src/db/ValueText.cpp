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

// Decimals tried for the short form below (prices, quantities, rates).
constexpr int kShortMaxDecimals = 4;
constexpr double kPowersOfTen[kShortMaxDecimals + 1] = {1, 10, 100, 1000, 10000};

// Writes value when its magnitude is the double nearest to a decimal m / 10^k with
// k <= 4 and m below 10^15. Such a decimal has at most 15 significant
// digits, so rounding the double to 15 digits gives it back exactly (the
// guarantee of DBL_DIG): the text is m's digits with the point set, as the
// general path would write them, without its costly conversion. m / 10^k is
// one correctly rounded division of two exact values, so the comparison
// decides exactly.
bool AppendShortDecimal(double value, std::string& out) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
  for (int decimals = 0; decimals <= kShortMaxDecimals; ++decimals) {
    const double scaled = std::round(magnitude * kPowersOfTen[decimals]);
    if (scaled >= 1e15) return false;
    if (scaled / kPowersOfTen[decimals] != magnitude) continue;
    const auto digits = static_cast<std::uint64_t>(scaled);
    const auto divisor = static_cast<std::uint64_t>(kPowersOfTen[decimals]);
    char buffer[24];
    char* end = buffer;
    if (value < 0) *end++ = '-';
    end = std::to_chars(end, buffer + sizeof buffer, digits / divisor).ptr;
    std::uint64_t fraction = digits % divisor;
    if (fraction != 0) {
      int places = decimals;
      while (fraction % 10 == 0) {
        fraction /= 10;
        --places;
      }
      *end++ = '.';
      for (int place = places - 1; place >= 0; --place) {
        end[place] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
      }
      end += places;
    }
    out.append(buffer, end);
    return true;
  }
  return false;
}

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
  if (AppendShortDecimal(value, out)) return;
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
