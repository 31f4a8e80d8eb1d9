#include <gtest/gtest.h>

#include "dispatch/StartPages.h"

namespace vintrel::web {
namespace {

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(StartPages, StartPageAsksForTheSessionCheckWithEveryField) {
  const std::string page = StartPage("Ab3~x-Yz0123456789abcd", 1);
  for (const char* part : {"/$/StartCheck", "IW_AjaxID=", "Date.now()", "IW_width=", "window.innerWidth", "IW_height=",
                           "window.innerHeight", "IW_SessionID_=", "IW_TrackID_=", "\"Ab3~x-Yz0123456789abcd\"",
                           "new XMLHttpRequest()", ", false)", "document.write", "<noscript>"}) {
    EXPECT_TRUE(Contains(page, part)) << part;
  }
}

TEST(StartPages, RestartPageReloadsTheBaseAddress) {
  const std::string page = StartPage("", 1);
  EXPECT_TRUE(Contains(page, "var sessionId = \"\";"));
  EXPECT_TRUE(Contains(page, "window.location.replace(\"/\")"));
}

TEST(StartPages, StartCheckPagePostsTheHiddenFieldsToTheBase) {
  const std::string page = StartCheckPage("Ab3~x-Yz0123456789abcd", 1);
  for (const char* part : {"method=\"post\" action=\"/\"", "name=\"IW_width\"", "name=\"IW_height\"",
                           "name=\"IW_SessionID_\" value=\"Ab3~x-Yz0123456789abcd\"",
                           "name=\"IW_TrackID_\" value=\"1\"", ".submit()", "<noscript>"}) {
    EXPECT_TRUE(Contains(page, part)) << part;
  }
}

TEST(StartPages, SessionIdCannotBreakOutOfItsPlace) {
  const std::string hostile = "\"</script><script>alert(1)</script>";
  const std::string start = StartPage(hostile, 1);
  EXPECT_FALSE(Contains(start, "alert(1)</script>"));
  EXPECT_TRUE(Contains(start, "\\u0022\\u003C\\u002Fscript\\u003E"));
  const std::string check = StartCheckPage(hostile, 1);
  EXPECT_FALSE(Contains(check, "<script>alert"));
  EXPECT_TRUE(Contains(check, "value=\"&#34;&#60;&#47;script&#62;"));
}

}  // namespace
}  // namespace vintrel::web
