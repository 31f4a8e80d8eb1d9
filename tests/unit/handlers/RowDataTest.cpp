/*
 * Checks how SplitRowData cuts a row at commas. Empty values between commas are kept, and so are
 * spaces. Only one empty value after the final comma is dropped, so "," gives one empty value and
 * "a,," gives "a" and one empty value.
 */
#include "handlers/RowData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vintrel::handlers {
namespace {

TEST(RowDataTest, CutsAtCommasKeepingEmptyValuesButNoTrailingOne) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {",", {""}},
      {"5", {"5"}},
      {"a,b", {"a", "b"}},
      {"a,b,", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,,", {"a", ""}},
      {" a , b ", {" a ", " b "}},
      {"C001,A1001,Apple,2.5,10", {"C001", "A1001", "Apple", "2.5", "10"}},
  };
  for (const auto& [text, values] : cases) EXPECT_EQ(SplitRowData(text), values) << "'" << text << "'";
}

}  // namespace
}  // namespace vintrel::handlers
