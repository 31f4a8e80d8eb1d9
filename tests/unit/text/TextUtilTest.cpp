/*
 * Tests the text helpers: UTF-8 decoding that replaces bad bytes with U+FFFD, encoding of code
 * points, ASCII-only case folding and comparison, reading the parts of a Content-Type, and
 * one-pass placeholder filling with numeric character references.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/TextUtil.h"

namespace vintrel::text {
namespace {

// Short name so the expected strings stay readable.
constexpr char32_t R = kReplacementCharacter;

TEST(TextUtil, DecodesUtf8AsBrowsersDo) {
  // Each maximal invalid subsequence becomes one U+FFFD; the byte that ends
  // it starts the next character.
  const struct {
    const char* Label;
    std::string Bytes;
    std::u32string Expected;
  } cases[] = {
      {"ascii", "Ab", U"Ab"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"overlong lead C0", "\xC0\xAF", {R, R}},
      {"overlong three bytes", "\xE0\x80\xAF", {R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"invalid lead F5", "\xF5" "A", {R, U'A'}},
      {"lone continuation", "\x80" "A", {R, U'A'}},
      {"cut off at the end", "A\xE2\x82", {U'A', R}},
      {"cut off by ASCII", "\xF0\x9F" "A", {R, U'A'}},
      {"empty", "", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.Bytes), c.Expected) << c.Label;
}

TEST(TextUtil, EncodesCodePointsAtEachLengthBoundary) {
  const struct {
    char32_t CodePoint;
    std::string Expected;
  } cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0xD800, "\xEF\xBF\xBD"},    // a surrogate is no character
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const auto& c : cases) {
    std::string out;
    AppendUtf8(out, c.CodePoint);
    EXPECT_EQ(out, c.Expected) << std::hex << static_cast<unsigned>(c.CodePoint);
  }
}

// Only A to Z are folded. Non-ASCII bytes stay, so the two accented letters differ, and texts of
// different length are never equal. An empty needle is always contained.
TEST(TextUtil, FoldsOnlyAsciiCase) {
  EXPECT_EQ(ToLowerAscii("GridData.PHP"), "griddata.php");
  EXPECT_EQ(ToLowerAscii("\xC3\x89"), "\xC3\x89") << "bytes of other characters stay as they are";
  EXPECT_TRUE(EqualsIgnoreCase("Content-Type", "content-TYPE"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\x89", "\xC3\xA9"));
  EXPECT_TRUE(ContainsIgnoreCase("text/HTML; charset=utf-8", "html"));
  EXPECT_TRUE(ContainsIgnoreCase("x", ""));
  EXPECT_FALSE(ContainsIgnoreCase("ab", "abc"));
}

TEST(TextUtil, ReadsContentTypeParts) {
  // MediaTypeOf trims blanks and cuts at ';' but keeps the case. Unquoted strips only a matching
  // pair of double quotes.
  EXPECT_EQ(MediaTypeOf(" text/html ; charset=utf-8"), "text/html");
  EXPECT_EQ(MediaTypeOf("Application/JSON"), "Application/JSON");
  EXPECT_EQ(MediaTypeOf(""), "");
  EXPECT_EQ(Unquoted("\"utf-8\""), "utf-8");
  EXPECT_EQ(Unquoted("\""), "\"") << "one quote is no pair";
  EXPECT_EQ(Unquoted("\"a"), "\"a");
}

TEST(TextUtil, FillsPlaceholdersInOnePass) {
  // Unknown names give nullopt, which leaves the placeholder text as it was.
  const auto valueOf = [](std::string_view name) -> std::optional<std::string> {
    if (name == "Name") return "{{Name}}&#60;";
    return std::nullopt;
  };
  EXPECT_EQ(FillPlaceholders("<p>{{Name}}</p>", valueOf), "<p>{{Name}}&#60;</p>") << "a value is not searched again";
  EXPECT_EQ(FillPlaceholders("{{Other}} {{Name}}", valueOf), "{{Other}} {{Name}}&#60;") << "unknown names stay";
  EXPECT_EQ(FillPlaceholders("a {{Name", valueOf), "a {{Name") << "an unclosed placeholder stays";
  EXPECT_EQ(FillPlaceholders("", valueOf), "");

  std::string out;
  AppendCharacterReference(out, U'<');
  // References are decimal: '<' is 60 and 0x1F600 is 128512.
  AppendCharacterReference(out, 0x1F600);
  EXPECT_EQ(out, "&#60;&#128512;");
}

}  // namespace
}  // namespace vintrel::text
