/*
 * Tests how values become text: AppendFloatText against fixed cases of every size and special
 * value, and against printf's %.15g over a randomized range where the two must agree;
 * AppendIntegerText at the int64 extremes; AppendBlobText as hex bytes. FloatText wraps the float
 * append so each case compares one whole string.
 */
#include "db/ValueText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <cmath>
#include <string>
#include <vector>

namespace vintrel::db {
namespace {

// Starts from an empty string, so the result is exactly what AppendFloatText appended.
std::string FloatText(double value) {
  std::string text;
  AppendFloatText(value, text);
  return text;
}

TEST(ValueTextTest, FloatsUseFifteenDigitsAndTheNotationOfTheirSize) {
  struct TCase {
    double value;
    const char* text;
  };
  const TCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {-3.0, "-3"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {100.0, "100"},
      {1e14, "100000000000000"},
      {123456789012345.6, "123456789012346"},
      {999999999999999.9, "1E15"},  // rounds up into the scientific range
      {1e15, "1E15"},
      {-1.5e20, "-1.5E20"},
      {1.5e20, "1.5E20"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {1e-5, "0.00001"},
      {1.25e-5, "0.0000125"},
      {1e-6, "1E-6"},
      {-2.5e-7, "-2.5E-7"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  // The expected text is streamed on failure, since values such as NaN or -0.0 print badly in a
  // double comparison.
  for (const auto& c : cases) EXPECT_EQ(FloatText(c.value), c.text) << c.text;
}

// Between 1E-4 and 1E15 the text is what printf's %.15g writes: prices
// with few decimals take a shortcut there, every other value the general
// conversion, and both must agree with it to the last digit.
TEST(ValueTextTest, FloatsBetweenTenThousandthAndE15MatchPrintf) {
  // A fixed seed makes the 20000 rounds the same on every run, so a failing value can be
  // reproduced.
  std::mt19937_64 random(20261213);
  // Hand-picked values whose decimal forms round at the fifteenth digit or sit at the ends of the
  // range, such as 999999999999999.0 just under 1E15.
  std::vector<double> values = {1e-4, 0.0001000000000000001, 0.1 + 0.2, 0.15, 2.675, 1.005, 999999999999999.0,
                                99999999999999.99, 1234567890123.4567, 0.30000000000000004, 4503599627370497.0 / 8};
  for (int i = 0; i < 20000; ++i) {
    // Cents below 1e11 give prices under 1e9 with two decimals; the second push keeps the last six
    // digits over 10000, giving up to four decimals, so the shortcut path gets both kinds.
    const auto cents = static_cast<std::int64_t>(random() % 100000000000ULL);
    values.push_back(static_cast<double>(cents) / 100.0);
    values.push_back(static_cast<double>(cents % 1000000) / 10000.0);
    double any;
    // Random bit patterns read as a double reach every exponent; NaN and values outside the range
    // fail the check below and are not kept.
    const std::uint64_t bits = random();
    std::memcpy(&any, &bits, sizeof any);
    if (std::abs(any) >= 1e-4 && std::abs(any) < 1e15) values.push_back(any);
    // An integer below 1e6 scaled by 2 to the minus 0..19 is an exact binary fraction, e.g. 3 and
    // 3 gives 0.375.
    values.push_back(std::ldexp(static_cast<double>(random() % 1000000), -static_cast<int>(random() % 20)));
  }
  for (const double value : values) {
    // Each value is checked with both signs; the range filter is repeated because prices can be 0
    // or below 1e-4, which would take another notation.
    for (const double signedValue : {value, -value}) {
      if (std::abs(signedValue) < 1e-4 || std::abs(signedValue) >= 1e15) continue;
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.15g", signedValue);
      ASSERT_EQ(FloatText(signedValue), expected) << expected;
    }
  }
}

TEST(ValueTextTest, IntegersAreDecimalDigits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {-3, "-3"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [value, text] : cases) {
    // The string starts with "x" so the check proves the digits are appended and nothing before
    // them is replaced.
    std::string out = "x";
    AppendIntegerText(value, out);
    EXPECT_EQ(out, std::string("x") + text);
  }
}

TEST(ValueTextTest, BlobsAreUpperCaseHex) {
  const unsigned char bytes[] = {0x00, 0x7F, 0xAB, 0xFF};
  std::string out;
  AppendBlobText(bytes, sizeof bytes, out);
  EXPECT_EQ(out, "007FABFF");
  out.clear();
  // A null pointer with a size of zero must append nothing.
  AppendBlobText(nullptr, 0, out);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vintrel::db
