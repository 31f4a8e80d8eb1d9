/*
 * Checks the two generated start pages by looking for text fragments in them: StartPage runs the
 * session check from script, and StartCheckPage posts hidden fields back to the base address.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dispatch/reply/StartPages.h"

namespace vintrel::dispatch {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;


TEST(StartPages, StartPageAsksForTheSessionCheckWithEveryField) {
  // Every fragment must be present: the request to /$/StartCheck with its ajax, size, session and
  // track fields, the id and track attributes, and a noscript fallback.
  const std::string page = StartPage("Ab3~x-Yz0123456789abcd", 1);
  for (const char* part : {"/$/StartCheck", "IW_AjaxID=", "Date.now()", "IW_width=", "window.innerWidth", "IW_height=",
                           "window.innerHeight", "IW_SessionID_=", "IW_TrackID_=",
                           "data-session-id=\"Ab3~x-Yz0123456789abcd\"", "data-track-id=\"1\"",
                           "new XMLHttpRequest()", ", false)", "document.write", "<noscript>"}) {
    EXPECT_THAT(page, HasSubstr(part)) << part;
  }
}

TEST(StartPages, RestartPageReloadsTheBaseAddress) {
  // An empty session id gives the restart page, which replaces the location with the base address.
  const std::string page = StartPage("", 1);
  EXPECT_THAT(page, HasSubstr("data-session-id=\"\""));
  EXPECT_THAT(page, HasSubstr("window.location.replace(\"/\")"));
}

TEST(StartPages, StartCheckPagePostsTheHiddenFieldsToTheBase) {
  const std::string page = StartCheckPage("Ab3~x-Yz0123456789abcd", 1);
  for (const char* part : {"method=\"post\" action=\"/\"", "name=\"IW_width\"", "name=\"IW_height\"",
                           "name=\"IW_SessionID_\" value=\"Ab3~x-Yz0123456789abcd\"",
                           "name=\"IW_TrackID_\" value=\"1\"", ".submit()", "<noscript>"}) {
    EXPECT_THAT(page, HasSubstr(part)) << part;
  }
}

// The hostile id must come out with its quote, angle brackets and slash as numeric character
// references, so it can end neither its attribute nor the script element.
TEST(StartPages, SessionIdCannotBreakOutOfItsPlace) {
  const std::string hostile = "\"</script><script>alert(1)</script>";
  const std::string start = StartPage(hostile, 1);
  EXPECT_THAT(start, Not(HasSubstr("<script>alert")));
  EXPECT_THAT(start, HasSubstr("data-session-id=\"&#34;&#60;&#47;script&#62;"));
  const std::string check = StartCheckPage(hostile, 1);
  EXPECT_THAT(check, Not(HasSubstr("<script>alert")));
  EXPECT_THAT(check, HasSubstr("value=\"&#34;&#60;&#47;script&#62;"));
}

}  // namespace
}  // namespace vintrel::dispatch
