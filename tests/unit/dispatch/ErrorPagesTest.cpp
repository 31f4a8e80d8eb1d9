/*
 * Tests EscapeErrorText and TErrorPages: which characters become numeric references, that each
 * built-in page has its heading, escaped detail, app title and restart link with no placeholder
 * left, that neither the app name nor a message can add markup, and that template files read when
 * the pages object is built replace the built-in pages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "dispatch/reply/ErrorPages.h"
#include "support/TempFolder.h"

namespace vintrel::dispatch {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ErrorPages, EscapesEveryCharacterOutsideTheSafeSet) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"Abc-1,2.3_z", "Abc-1,2.3_z"},       {"a b", "a&#32;b"},   {"<script>", "&#60;script&#62;"},
      {"\"'&;", "&#34;&#39;&#38;&#59;"},    {"完", "&#23436;"},   {"\U0001F600", "&#128512;"},
      {"line1\r\nline2", "line1<br>line2"}, {"\xFF", "&#65533;"}, {"", ""},
  };
  // Only letters, digits and "-,._" pass; everything else becomes &#code; with its code point,
  // e.g. "完" is U+5B8C, 23436. CRLF becomes <br>, and the invalid byte 0xFF becomes 65533, the
  // replacement character.
  for (const auto& c : cases) EXPECT_EQ(EscapeErrorText(c.Text), c.Expected) << c.Text;
}

TEST(ErrorPages, BuiltInPagesCarryTheirHeadingAppNameAndRestartLink) {
  const TErrorPages pages("Vintrel", "");
  const struct {
    std::string Page;
    const char* Heading;
    const char* Detail;
  } cases[] = {
      {pages.InvalidSession("abc~DEF-123"), "Session is invalid", "abc&#126;DEF-123"},
      {pages.TimedOut(), "Application time-out", ""},
      {pages.ApplicationError("no such table: product"), "Application Error", "no&#32;such&#32;table&#58;&#32;product"},
      {pages.StatusPage(403, "Login required."), "403", "Login&#32;required."},
  };
  // The time-out case has an empty detail, which every page contains, so only its heading is
  // really checked.
  for (const auto& c : cases) {
    EXPECT_THAT(c.Page, HasSubstr(c.Heading)) << c.Heading;
    EXPECT_THAT(c.Page, HasSubstr(c.Detail)) << c.Heading;
    EXPECT_THAT(c.Page, HasSubstr("<title>Vintrel</title>")) << c.Heading;
    EXPECT_THAT(c.Page, HasSubstr("href=\"/$/start\"")) << c.Heading;
    // No "{{" may remain, so every placeholder in the built-in pages was filled.
    EXPECT_THAT(c.Page, Not(HasSubstr("{{"))) << c.Heading;
  }
}

TEST(ErrorPages, NothingPlacedIntoAPageCanAddMarkup) {
  // An app name with markup must be escaped as well as the message.
  const TErrorPages pages("<b>App</b>", "");
  // The placeholder inside the message checks that inserted text is not expanded again.
  const std::string hostile = "</p><script>alert(1)</script>{{AppName}}";
  for (const std::string& page : {pages.ApplicationError(hostile), pages.InvalidSession(hostile)}) {
    EXPECT_THAT(page, Not(HasSubstr("<script>")));
    EXPECT_THAT(page, Not(HasSubstr("<b>")));
    EXPECT_THAT(page, HasSubstr("&#60;script&#62;"));
    EXPECT_THAT(page, HasSubstr("&#123;&#123;AppName&#125;&#125;"));
  }
}

TEST(ErrorPages, TemplateFilesReplaceTheBuiltInPages) {
  // Read once, when the pages object is made: the folder is gone after.
  const TErrorPages pages = [] {
    const testing::TTempFolder dir;
    std::ofstream(dir.Path() / "AppError.html") << "<h2>{{AppName}} failed: {{Message}} {{Unknown}}</h2>";
    std::ofstream(dir.Path() / "InvalidSession.html") << "gone: {{SessionId}}";
    return TErrorPages("Vintrel", dir.Path());
  }();

  // An unknown placeholder stays as written, while the message put into it is escaped.
  EXPECT_EQ(pages.ApplicationError("a b"), "<h2>Vintrel failed: a&#32;b {{Unknown}}</h2>");
  EXPECT_EQ(pages.InvalidSession("x y"), "gone: x&#32;y");
  // There is no template for the time-out page, so it keeps its built-in text.
  EXPECT_THAT(pages.TimedOut(), HasSubstr("Application time-out"));
}

}  // namespace
}  // namespace vintrel::dispatch
