/*
 * Tests the browser policy strings: Sha256Source against fixed digests, that every inline script
 * and style in the start and error pages has its hash named in the policy served with that page,
 * and which directives the two policies share or differ in. InlineScriptsAndStyles is the test's
 * own scanner of page text, so it checks what the pages really contain rather than a list kept by
 * hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dispatch/reply/BrowserProtection.h"
#include "dispatch/reply/ErrorPages.h"
#include "dispatch/reply/StartPages.h"

namespace vintrel::dispatch {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The contents of every inline <script> and <style> element of a page.
std::vector<std::string> InlineScriptsAndStyles(const std::string& page) {
  std::vector<std::string> found;
  // For each tag, every "<tag" is found in turn; the body runs from just past the opening tag's
  // '>' to the matching closing tag.
  for (const std::string tag : {"script", "style"}) {
    for (std::size_t open = page.find("<" + tag); open != std::string::npos; open = page.find("<" + tag, open + 1)) {
      const std::size_t start = page.find('>', open) + 1;
      const std::size_t end = page.find("</" + tag + ">", start);
      // An element whose opening tag has a src attribute loads its code from a file, so its empty
      // body needs no hash and is skipped.
      if (page.substr(open, start - open).find(" src=") == std::string::npos) {
        found.push_back(page.substr(start, end - start));
      }
    }
  }
  return found;
}

TEST(BrowserProtection, HashSourcesAreStandardBase64OfSha256) {
  EXPECT_EQ(Sha256Source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(Sha256Source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

// A script or style that its policy does not name is refused by the browser:
// the page would stay blank or unstyled.
TEST(BrowserProtection, EveryInlineScriptAndStyleOfOurPagesIsNamedByItsPolicy) {
  // An empty template folder, so the pages built here are the built-in ones.
  const TErrorPages errors("Vintrel", "");
  const struct {
    std::string Page;
    // A reference, because the policy functions hand out strings that the test takes the address
    // of below.
    const std::string& Policy;
  } cases[] = {
      {StartPage("Ab3~x-Yz0123456789abcd", 1), StartExchangePolicy()},
      {StartPage("", 1), StartExchangePolicy()},
      {StartCheckPage("Ab3~x-Yz0123456789abcd", 7), StartExchangePolicy()},
      {GoToFrameworkPage(), StartExchangePolicy()},
      {errors.InvalidSession("abc"), PagePolicy()},
      {errors.TimedOut(), PagePolicy()},
      {errors.ApplicationError("no such table: product"), PagePolicy()},
      {errors.StatusPage(403, "Cross-site request refused."), PagePolicy()},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> texts = InlineScriptsAndStyles(c.Page);
    // A page with no inline element would pass the loop below without checking anything, so each
    // case must yield at least one.
    EXPECT_FALSE(texts.empty()) << c.Page;
    for (const std::string& text : texts) EXPECT_THAT(c.Policy, HasSubstr(Sha256Source(text))) << text;
  }
}

TEST(BrowserProtection, OnlyTheStartExchangeAllowsInlineScripts) {
  // Pointers are iterated because both policies are returned as references and a braced list would
  // copy them.
  for (const std::string* policy : {&PagePolicy(), &StartExchangePolicy()}) {
    for (const char* directive : {"default-src 'self'", "object-src 'none'", "base-uri 'none'", "form-action 'self'",
                                  "frame-ancestors 'none'"}) {
      EXPECT_THAT(*policy, HasSubstr(directive)) << *policy;
    }
    // No keyword beginning "unsafe-" may appear in either policy.
    EXPECT_THAT(*policy, Not(HasSubstr("unsafe-")));
  }
  // The semicolon right after 'self' shows that the ordinary page policy lists no script hashes at
  // all.
  EXPECT_THAT(PagePolicy(), HasSubstr("script-src 'self';"));
  EXPECT_THAT(StartExchangePolicy(), HasSubstr("script-src 'self' 'sha256-"));
}

}  // namespace
}  // namespace vintrel::dispatch
