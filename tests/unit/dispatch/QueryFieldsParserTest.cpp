#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

#include "dispatch/request/QueryFieldsParser.h"

namespace vintrel::dispatch {
namespace {

web::TQueryFields Parse(std::string_view query, std::string_view body = {}, std::string_view contentType = {}) {
  web::TQueryFields fields;
  ParseQueryFields(query, body, contentType, fields);
  return fields;
}

struct TFieldCase {
  const char* Query;
  const char* Name;
  const char* Expected;
};

TEST(QueryFieldsParser, ReadsFieldsFromTheQuery) {
  const TFieldCase cases[] = {
      {"username=a&username=b", "username", "a"},  // the first line wins
      {"USERNAME=x", "username", "x"},             // names without regard to case
      {"username", "username", ""},                // a line without "=" is never found
      {"name=a%2Bb+c", "name", "a+b c"},           // "+" is a space, %2B a plus
      {"a=1;b=2", "a", "1;b=2"},                   // ";" is no separator
      {"a=1;b=2", "b", ""},
      {"x=%u4E2D%u6587", "x", "中文"},
      {"x=%E4%B8%AD", "x", "中"},
      {"x=%uD83D%uDE00", "x", "\U0001F600"},  // a surrogate pair
      {"x=%uD83Dz", "x", "\uFFFDz"},          // a lone high surrogate
      {"x=%uDE00", "x", "\uFFFD"},            // a lone low surrogate
      {"x=%zz1", "x", "1"},                   // "%" and two characters dropped
      {"x=%u12x4y", "x", "y"},                // "%u" and four characters dropped
      {"x=a%4", "x", "a"},                    // truncated at the end
      {"x=a%u12", "x", "a"},
      {"x=%%41", "x", "1"},                        // "%%4" is one invalid escape
      {"x=%FF%FE", "x", "\uFFFD\uFFFD"},           // invalid UTF-8
      {"x=%C0%AFa", "x", "\uFFFD\uFFFDa"},         // an overlong form
      {"x=%ED%A0%80", "x", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"x=%E4%B8z", "x", "\uFFFDz"},               // a sequence cut short
      {"x=a=b", "x", "a=b"},                       // the value is all after the first "="
      {"x=%3D&y=%26", "y", "&"},                   // escaped separators stay in the value
      {"%78=1", "x", "1"},                         // names are decoded too
  };
  for (const TFieldCase& c : cases) {
    EXPECT_EQ(Parse(c.Query).Values(c.Name), c.Expected) << c.Query << " / " << c.Name;
  }
}

TEST(QueryFieldsParser, KeepsEveryPieceAsOneLineInOrder) {
  EXPECT_EQ(Parse("a=1&&b&c=%zz").Lines(), (std::vector<std::string>{"a=1", "", "b", "c="}));
  EXPECT_EQ(Parse("").Count(), 0u);
}

TEST(QueryFieldsParser, PutsAnUrlencodedBodyBeforeTheQuery) {
  const web::TQueryFields fields = Parse("id=2", "id=1&x=y", "application/x-www-form-urlencoded");
  EXPECT_EQ(fields.Values("id"), "1");
  EXPECT_EQ(fields.Lines(), (std::vector<std::string>{"id=1", "x=y", "id=2"}));
}

TEST(QueryFieldsParser, ReadsTheBodyOnlyWhenItIsUrlencoded) {
  const struct {
    const char* ContentType;
    bool BodyRead;
  } cases[] = {
      {"application/x-www-form-urlencoded", true},
      {"Application/X-WWW-Form-Urlencoded; charset=UTF-8", true},
      {" application/x-www-form-urlencoded ;charset=utf-8", true},
      {"multipart/form-data; boundary=x", false},
      {"text/plain", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse("", "id=1", c.ContentType).Values("id"), c.BodyRead ? "1" : "") << c.ContentType;
  }
}

TEST(QueryFieldsParser, DecodesBytesInTheNamedCharset) {
  const struct {
    const char* ContentType;
    const char* Body;
    const char* Expected;
  } cases[] = {
      {"application/x-www-form-urlencoded; charset=ISO-8859-1", "n=caf%E9", "café"},
      {"application/x-www-form-urlencoded; charset=latin1", "n=caf\xE9", "café"},
      {"application/x-www-form-urlencoded; charset=\"windows-1252\"", "n=%80%E9", "€é"},
      {"application/x-www-form-urlencoded; charset=us-ascii", "n=a%E9", "a\uFFFD"},
      {"application/x-www-form-urlencoded; charset=utf-8", "n=caf%C3%A9", "café"},
      {"application/x-www-form-urlencoded; charset=x-unknown", "n=caf%C3%A9", "café"},
      {"application/x-www-form-urlencoded", "n=caf%E9", "caf\uFFFD"},
      // %u escapes name code units, whatever the charset.
      {"application/x-www-form-urlencoded; charset=latin1", "n=%u20AC%E9", "€é"},
      // Any other charset that the C library's iconv knows.
      {"application/x-www-form-urlencoded; charset=gbk", "n=%D6%D0%CE%C4", "中文"},
      {"application/x-www-form-urlencoded; charset=GB18030", "n=%D6%D0%CE%C4", "中文"},
      {"application/x-www-form-urlencoded; charset=big5", "n=%A4%A4%A4%E5", "中文"},
      {"application/x-www-form-urlencoded; charset=shift_jis", "n=%92%86%95%B6", "中文"},
      {"application/x-www-form-urlencoded; charset=euc-kr", "n=%C7%D1", "한"},
      {"application/x-www-form-urlencoded; charset=gbk", "n=a%D6", "a\uFFFD"},  // a sequence cut short
      {"application/x-www-form-urlencoded; charset=gbk", "n=%u20AC%D6%D0", "€中"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse("", c.Body, c.ContentType).Values("n"), c.Expected) << c.ContentType << " " << c.Body;
  }
}

int gConverterOpens = 0;

iconv_t CountingOpen(const char* toCode, const char* fromCode) {
  ++gConverterOpens;
  return ::iconv_open(toCode, fromCode);
}

std::string Repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text.append(piece);
  return text;
}

TEST(QueryFieldsParser, OpensAtMostOneConverterPerRequest) {
  const struct {
    const char* Charset;
    std::string Body;
    int ExpectedOpens;
  } cases[] = {
      {"gbk", Repeated("n=%D6%D0&", 1000), 1},
      {"gbk", Repeated("&", 100000), 0},  // empty pieces convert nothing
      {"gbk", "a=&b=&&c", 1},             // names and "=" are bytes too
      {"x-unknown", Repeated("n=1&", 1000), 1},  // refused once, then read as UTF-8
      {"utf-8", Repeated("n=%C3%A9&", 1000), 0},
  };
  for (const auto& c : cases) {
    gConverterOpens = 0;
    web::TQueryFields fields;
    ParseQueryFields("", c.Body, std::string("application/x-www-form-urlencoded; charset=") + c.Charset,
                     fields, CountingOpen);
    EXPECT_EQ(gConverterOpens, c.ExpectedOpens) << c.Charset << " " << c.Body.substr(0, 20);
  }
  // The shared converter decodes every piece as the first.
  web::TQueryFields fields;
  ParseQueryFields("q=%D6%D0", "a=%CE%C4&b=%D6%D0%CE%C4", "application/x-www-form-urlencoded; charset=gbk", fields,
                   CountingOpen);
  EXPECT_EQ(fields.Lines(), (std::vector<std::string>{"a=文", "b=中文", "q=中"}));
}

TEST(QueryFieldsParser, FindsTheCharsetParameter) {
  EXPECT_EQ(CharsetOf("text/html; charset=UTF-8"), "utf-8");
  EXPECT_EQ(CharsetOf("text/html;foo=bar; Charset=\"Latin1\""), "latin1");
  EXPECT_EQ(CharsetOf("text/html"), "");
  EXPECT_EQ(CharsetOf("text/html; charsetx=a"), "");
}

}  // namespace
}  // namespace vintrel::dispatch
