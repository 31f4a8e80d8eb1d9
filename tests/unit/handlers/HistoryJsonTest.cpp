#include "handlers/HistoryJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "JsonChecker.h"

namespace vintrel::handlers {
namespace {

using testing::TJsonReader;
using testing::TJsonValue;

history::TStoredValue Real(double real) {
  history::TStoredValue value;
  value.type = history::TStoredValue::EType::Real;
  value.real = real;
  return value;
}

history::TStoredValue Integer(std::int64_t integer) {
  history::TStoredValue value;
  value.type = history::TStoredValue::EType::Integer;
  value.integer = integer;
  return value;
}

// A listing of one entry whose one row was inserted with this value.
TJsonValue ListedCell(const history::TStoredValue& value) {
  history::THistoryPage page;
  page.total = 1;
  history::THistoryEntry entry;
  entry.id = 1;
  entry.rowCount = 1;
  entry.rows.push_back({"product", std::nullopt, history::TRowImage{{"price", value}}, "C01"});
  page.entries.push_back(entry);
  const std::string json = HistoryPageJson(page, 1, 20);
  const auto parsed = TJsonReader::Parse(json);
  if (!parsed) {
    ADD_FAILURE() << "not JSON: " << json;
    return {};
  }
  return (*(*parsed->Member("entries"))[0].Member("changes"))[0].Member("after")->Items.at(0);
}

// A cell's "text", or "(none)".
std::string DisplayText(const TJsonValue& cell) {
  const TJsonValue* text = cell.Member("text");
  return text != nullptr ? text->Text : "(none)";
}

// A real's JSON number is the shortest text that reads back as the same
// double; its "text" is the grid's: 15 significant digits, exponent as E.
TEST(HistoryJsonTest, RealsAreShortestNumbersWithTheGridsText) {
  struct TCase {
    double value;
    const char* number;
    const char* text;
  };
  const TCase cases[] = {
      {2.49, "2.49", "2.49"},
      {0.3, "0.3", "0.3"},
      {0.1 + 0.2, "0.30000000000000004", "0.3"},
      {1e-7, "1e-07", "1E-7"},
      {123456789.123457, "123456789.123457", "123456789.123457"},
      {123456789.1234567, "123456789.1234567", "123456789.123457"},
      {1e300, "1e+300", "1E300"},
      {-0.0, "-0", "0"},
      {5e-324, "5e-324", "4.94065645841247E-324"},
      {9.0, "9", "9"},
      {-1e15, "-1e+15", "-1E15"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.number);
    const TJsonValue cell = ListedCell(Real(c.value));
    ASSERT_NE(cell.Member("value"), nullptr);
    EXPECT_EQ(cell.Member("type")->Text, "real");
    EXPECT_EQ(cell.Member("value")->Kind, TJsonValue::EKind::Number);
    EXPECT_EQ(cell.Member("value")->Text, c.number);
    const double back = std::strtod(cell.Member("value")->Text.c_str(), nullptr);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    EXPECT_EQ(DisplayText(cell), c.text);
  }
  // JSON has no infinity: the value is the text as before, "text" the grid's.
  const TJsonValue infinity = ListedCell(Real(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(infinity.Member("value")->Kind, TJsonValue::EKind::String);
  EXPECT_EQ(DisplayText(infinity), "INF");
}

TEST(HistoryJsonTest, IntegersCarryTheirExactDigitsAndOtherValuesNoText) {
  // Beyond 2^53 a script's number is not exact; the text is.
  const TJsonValue big = ListedCell(Integer(9007199254740993));
  EXPECT_EQ(big.Member("value")->Text, "9007199254740993");
  EXPECT_EQ(DisplayText(big), "9007199254740993");
  EXPECT_EQ(DisplayText(ListedCell(Integer(std::numeric_limits<std::int64_t>::min()))), "-9223372036854775808");

  history::TStoredValue text;
  text.type = history::TStoredValue::EType::Text;
  text.bytes = "1E-7";
  EXPECT_EQ(DisplayText(ListedCell(text)), "(none)");
  EXPECT_EQ(DisplayText(ListedCell(history::TStoredValue{})), "(none)");
}

}  // namespace
}  // namespace vintrel::handlers
