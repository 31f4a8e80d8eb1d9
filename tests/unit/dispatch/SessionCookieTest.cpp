/*
 * Checks SessionIdFromCookie, which takes the session id from the named cookie across one or more
 * Cookie headers.
 */
#include <gtest/gtest.h>

#include "dispatch/request/SessionCookie.h"

namespace vintrel::dispatch {
namespace {

TEST(SessionCookie, IdIsTheCookieValueBeforeItsFirstUnderscore) {
  struct TCase {
    std::vector<std::string> cookieHeaders;
    const char* id;
  };
  // The cookie name must match exactly and in case, so a longer name or lower case gives an empty
  // id, as does no Cookie header; a value without an underscore is the whole id.
  const TCase cases[] = {
      {{"IW_Vintrel=abc_1"}, "abc"},
      {{"a=1; IW_Vintrel=abc_1_2; b=2"}, "abc"},
      {{"IW_Vintrel=abc"}, "abc"},
      {{"other=1", "IW_Vintrel=xyz_1"}, "xyz"},
      {{"IW_VintrelX=abc_1"}, ""},
      {{"iw_vintrel=abc_1"}, ""},
      {{}, ""},
  };
  for (const TCase& row : cases) {
    web::THttpRequest request;
    for (const std::string& header : row.cookieHeaders) request.Headers.emplace_back("Cookie", header);
    EXPECT_EQ(SessionIdFromCookie(request, "IW_Vintrel"), row.id) << ::testing::PrintToString(row.cookieHeaders);
  }
}

}  // namespace
}  // namespace vintrel::dispatch
