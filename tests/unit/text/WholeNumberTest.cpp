#include "text/WholeNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vintrel::text {
namespace {

TEST(WholeNumber, ReadsDecimalsWithinTheType) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const std::pair<std::string, std::int64_t> cases[] = {
      {"0", 0}, {"-0", 0}, {"007", 7}, {"-7", -7}, {"9223372036854775807", kMax}, {"-9223372036854775808", kMin},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseWholeNumber<std::int64_t>(text), value) << text;
  EXPECT_EQ(ParseWholeNumber<std::int32_t>("2147483647"), 2147483647);
  EXPECT_EQ(ParseWholeNumber<std::int32_t>("+7", EPlusSign::Allowed), 7);
}

TEST(WholeNumber, RefusesAnythingElse) {
  const struct {
    std::string text;
    EPlusSign plus;
  } cases[] = {
      {"", EPlusSign::Allowed},    {"+7", EPlusSign::Refused},  {"+", EPlusSign::Allowed},
      {"-", EPlusSign::Allowed},   {"+-5", EPlusSign::Allowed}, {"-+5", EPlusSign::Allowed},
      {"--5", EPlusSign::Allowed}, {"++5", EPlusSign::Allowed}, {" 5", EPlusSign::Allowed},
      {"5 ", EPlusSign::Allowed},  {"0x10", EPlusSign::Allowed}, {"1e3", EPlusSign::Allowed},
      {"1.0", EPlusSign::Allowed}, {"5;1", EPlusSign::Allowed}, {"\xD9\xA1", EPlusSign::Allowed},  // Arabic-Indic 1
      {"2147483648", EPlusSign::Allowed}, {"-2147483649", EPlusSign::Allowed},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseWholeNumber<std::int32_t>(c.text, c.plus), std::nullopt) << c.text;
  EXPECT_EQ(ParseWholeNumber<std::int64_t>("9223372036854775808"), std::nullopt);
}

}  // namespace
}  // namespace vintrel::text
