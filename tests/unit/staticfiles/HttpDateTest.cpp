/*
 * Tests the HTTP date helpers: formatting in the IMF-fixdate form, and parsing of the three forms
 * HTTP allows (IMF-fixdate, RFC 850 and asctime). Any other text is refused.
 */
#include <gtest/gtest.h>

#include "staticfiles/HttpDate.h"

namespace vintrel::staticfiles {
namespace {

constexpr std::time_t kNov6th1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(HttpDate, FormatsImfFixdate) {
  EXPECT_EQ(FormatHttpDate(kNov6th1994), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(HttpDate, ParsesTheThreeDateForms) {
  // Day and month names are matched in any case, and a "; length=..." tail is tolerated. The
  // two-digit year 15 is read as 2015, and a leap day is accepted.
  const struct {
    const char* Text;
    std::time_t Expected;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6th1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6th1994},
      {"Sun Nov  6 08:49:37 1994", kNov6th1994},
      {"sun, 06 nov 1994 08:49:37 GMT", kNov6th1994},
      {"Sun, 06 Nov 1994 08:49:37 GMT; length=1234", kNov6th1994},
      {"Thursday, 01-Jan-15 00:00:00 GMT", 1420070400},
      {"Thu, 29 Feb 2024 12:00:00 GMT", 1709208000},
      {"Sat Dec 12 23:59:59 2026", 1797119999},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseHttpDate(c.Text);
    ASSERT_TRUE(parsed.has_value()) << c.Text;
    EXPECT_EQ(*parsed, c.Expected) << c.Text;
  }
  // Formatting and parsing round-trip to the same second.
  EXPECT_EQ(ParseHttpDate(FormatHttpDate(1797119999)), 1797119999);
}

TEST(HttpDate, RefusesOtherTexts) {
  // The refused texts are: a missing zone, a zone other than GMT, a day the month lacks, hour 24,
  // a one-digit day in IMF-fixdate, an unknown month, an asctime day not padded to two places with
  // a blank, ISO 8601, and trailing text that is not a "; " tail.
  for (const char* text :
       {"", "yesterday", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Nov 1994 08:49:37 CET", "Sun, 31 Feb 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Foo 1994 08:49:37 GMT",
        "Sun Nov 6 08:49:37 1994", "1994-11-06T08:49:37Z", "Sun, 06 Nov 1994 08:49:37 GMT trailing"}) {
    EXPECT_FALSE(ParseHttpDate(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace vintrel::staticfiles
