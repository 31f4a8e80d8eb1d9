/*
 * Checks that NumberParam turns request text into a database parameter. Plain decimal integers
 * that fit in 64 bits become integers, and other numeric forms become doubles. Anything else
 * throws a runtime_error that quotes the text.
 */
#include "handlers/NumberParam.h"

#include <gtest/gtest.h>

#include <string>

namespace vintrel::handlers {
namespace {

TEST(NumberParamTest, IntegersBindAsIntegersOtherNumbersAsFloatingPoint) {
  // One past INT64_MAX no longer fits an integer, so the last case comes back as a double instead.
  const std::pair<std::string, db::TFDParam> cases[] = {
      {"10", std::int64_t{10}},
      {"-3", std::int64_t{-3}},
      {"+3", std::int64_t{3}},
      {"9223372036854775807", std::int64_t{INT64_MAX}},
      {"2.5", 2.5},
      {"-0.5", -0.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1E20", 1e20},
      {"1e-3", 1e-3},
      {"+2.5e+2", 250.0},
      {"9223372036854775808", 9223372036854775808.0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(NumberParam(text), expected) << text;
}

TEST(NumberParamTest, RefusesNonNumbersNamingTheValue) {
  // Surrounding spaces, commas, hex, inf, nan, a bare sign or exponent, and 1e999, which overflows
  // a double, are all refused.
  const std::string cases[] = {"",    "abc", "codeID", " 1",   "1 ",  "1,5",  "0x10", "inf", "nan", "1e",
                               "e5",  ".",   "-",      "1.2.3", "1e999", "1);drop table product;--", "\"1\""};
  for (const auto& text : cases) {
    try {
      NumberParam(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid number");
    }
  }
}

}  // namespace
}  // namespace vintrel::handlers
