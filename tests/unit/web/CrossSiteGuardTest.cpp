#include <gtest/gtest.h>

#include <string>

#include "web/CrossSiteGuard.h"
#include "web/Errors.h"

namespace vintrel::web {
namespace {

THttpRequest RequestWith(const std::string& host, const std::string& fetchSite, const std::string& origin) {
  THttpRequest request;
  if (!host.empty()) request.Headers.emplace_back("Host", host);
  if (!fetchSite.empty()) request.Headers.emplace_back("Sec-Fetch-Site", fetchSite);
  if (!origin.empty()) request.Headers.emplace_back("Origin", origin);
  return request;
}

TEST(CrossSiteGuard, TrustsSecFetchSiteAndElseComparesTheOriginWithTheHost) {
  const struct {
    const char* Host;
    const char* FetchSite;
    const char* Origin;
    bool CrossSite;
  } cases[] = {
      // No header of a browser: curl and scripts.
      {"127.0.0.1:8888", "", "", false},
      {"", "", "", false},
      // Sec-Fetch-Site decides alone when it is sent.
      {"127.0.0.1:8888", "cross-site", "", true},
      {"127.0.0.1:8888", "Cross-Site ", "http://127.0.0.1:8888", true},
      {"127.0.0.1:8888", "same-origin", "", false},
      {"127.0.0.1:8888", "same-site", "http://127.0.0.1:9999", false},
      {"127.0.0.1:8888", "none", "", false},
      // Older browsers: the Origin against the Host.
      {"127.0.0.1:8888", "", "http://127.0.0.1:8888", false},
      {"Vintrel.Example.org:8888", "", "http://vintrel.example.org:8888", false},
      {"127.0.0.1:8888", "", "http://127.0.0.1:9999", true},
      {"127.0.0.1:8888", "", "http://evil.example", true},
      {"127.0.0.1:8888", "", "null", true},
      {"127.0.0.1:8888", "", "http://127.0.0.1:8888.evil.example", true},
      {"", "", "http://127.0.0.1:8888", true},
      // Behind a TLS proxy that passes the Host on without its port.
      {"vintrel.example.org", "", "https://vintrel.example.org", false},
      {"vintrel.example.org", "", "https://vintrel.example.org:443", false},
      {"vintrel.example.org", "", "https://vintrel.example.org:8443", true},
      {"vintrel.example.org", "", "https://evil.example.org", true},
      {"vintrel.example.org:80", "", "http://vintrel.example.org", false},
      {"[::1]:8888", "", "http://[::1]:8888", false},
      {"[::1]:8888", "", "http://[::2]:8888", true},
  };
  for (const auto& c : cases) {
    const THttpRequest request = RequestWith(c.Host, c.FetchSite, c.Origin);
    EXPECT_EQ(ComesFromAnotherSite(request), c.CrossSite)
        << "Host " << c.Host << ", Sec-Fetch-Site " << c.FetchSite << ", Origin " << c.Origin;
  }
}

TEST(CrossSiteGuard, AForeignRefererCountsWhereTheBrowserSendsNoBetterSign) {
  const struct {
    const char* Referer;
    const char* FetchSite;
    bool CrossSite;
  } cases[] = {
      {"http://127.0.0.1:8888/", "", false},
      {"http://127.0.0.1:8888/index.html?x=1#top", "", false},
      {"http://127.0.0.1:8888", "", false},
      {"http://evil.example/", "", true},
      {"http://127.0.0.1:9999/", "", true},
      {"http://127.0.0.1:8888.evil.example/", "", true},
      {"http://127.0.0.1:8888@evil.example/", "", true},
      {"not a url", "", true},
      // Sec-Fetch-Site, when sent, still decides alone.
      {"http://127.0.0.1:9999/", "same-site", false},
  };
  for (const auto& c : cases) {
    THttpRequest request = RequestWith("127.0.0.1:8888", c.FetchSite, "");
    request.Headers.emplace_back("Referer", c.Referer);
    EXPECT_EQ(ComesFromAnotherSite(request), c.CrossSite) << c.Referer;
  }
}

TEST(CrossSiteGuard, ANavigationIsRefusedWhateverItsSite) {
  const struct {
    const char* Name;
    const char* Value;
    bool Navigation;
  } cases[] = {
      {"Sec-Fetch-Mode", "navigate", true},
      {"Sec-Fetch-Mode", " Navigate", true},
      {"Sec-Fetch-Mode", "nested-navigate", true},
      {"upgrade-insecure-requests", "1", true},
      {"Sec-Fetch-Mode", "cors", false},
      {"Sec-Fetch-Mode", "same-origin", false},
      {"Accept", "text/html", false},
  };
  for (const auto& c : cases) {
    THttpRequest request = RequestWith("127.0.0.1:8888", "same-origin", "");
    request.Headers.emplace_back(c.Name, c.Value);
    EXPECT_EQ(IsBrowserNavigation(request), c.Navigation) << c.Name << ": " << c.Value;
    if (c.Navigation) {
      EXPECT_THROW(RefuseCrossSiteChange(request), EHttpStatusError) << c.Name;
    } else {
      EXPECT_NO_THROW(RefuseCrossSiteChange(request)) << c.Name;
    }
  }
}

TEST(CrossSiteGuard, RefusesWithStatus403) {
  try {
    RefuseCrossSiteChange(RequestWith("127.0.0.1:8888", "cross-site", ""));
    FAIL() << "not refused";
  } catch (const EHttpStatusError& refused) {
    EXPECT_EQ(refused.Status(), 403);
    EXPECT_STREQ(refused.what(), "Cross-site request refused.");
  }
  EXPECT_NO_THROW(RefuseCrossSiteChange(RequestWith("127.0.0.1:8888", "same-origin", "")));
}

}  // namespace
}  // namespace vintrel::web
