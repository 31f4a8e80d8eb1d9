/*
 * Checks AppendJsonString, which appends a quoted, escaped copy of a text to a string. One table
 * pins the exact output byte for byte, including which characters stay unescaped, and a second
 * test sends bytes 1 to 0x7F plus Chinese text through TJsonReader to show that the escaping
 * decodes back to the input.
 */
#include "handlers/JsonString.h"

#include <gtest/gtest.h>

#include <string>

#include "JsonChecker.h"

namespace vintrel::handlers {
namespace {

TEST(JsonStringTest, EscapesExactlyTheListedCharacters) {
  struct TCase {
    std::string text;
    std::string json;
  };
  const TCase cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"Pear \"Nashi\"", R"("Pear \"Nashi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\t\n\f\r", R"("\t\n\f\r")"},
      {std::string("\x00\x01\x08\x0B\x1B\x1F", 6), R"("\u0000\u0001\u0008\u000B\u001B\u001F")"},
      {"a/b\x7F", "\"a/b\x7F\""},
      {"苹果 café", "\"苹果 café\""},
  };
  for (const auto& c : cases) {
    // The prefix shows that the function appends to out rather than replacing it.
    std::string out = "prefix:";
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "prefix:" + c.json) << c.json;
  }
}

TEST(JsonStringTest, EveryByteValueRoundTrips) {
  std::string text;
  for (int c = 1; c < 0x80; ++c) text.push_back(static_cast<char>(c));
  text += "中文";
  std::string out;
  AppendJsonString(out, text);
  const auto parsed = testing::TJsonReader::Parse(out);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Text, text);
}

}  // namespace
}  // namespace vintrel::handlers
