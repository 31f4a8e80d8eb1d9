/*
 * Checks that StrToInt reads only plain decimal text into a signed 32-bit integer, with an
 * optional sign and leading zeros allowed. For anything else it throws a runtime_error that quotes
 * the text.
 */
#include "handlers/StrToInt.h"

#include <gtest/gtest.h>

#include <string>

namespace vintrel::handlers {
namespace {

TEST(StrToIntTest, ReadsSignedDecimalsWithin32Bits) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"0", 0}, {"7", 7}, {"+7", 7}, {"-7", -7}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(StrToInt(text), value) << text;
}

TEST(StrToIntTest, RefusesEverythingElseNamingTheText) {
  // Values just past either end of the 32-bit range are refused, along with spaces, doubled signs,
  // hex, exponents, decimals and non-ASCII digits.
  const std::string cases[] = {"",   "abc", " 5",  "5 ",  "+",  "-",          "+-5",        "--5", "0x10",
                               "1e3", "1.0", "5;1", "١٢", "2147483648", "-2147483649", "99999999999999999999"};
  for (const auto& text : cases) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace vintrel::handlers
