/*
 * Checks that each kind of reply carries the same nosniff, frame and referrer headers: the start
 * exchange, pages, files, a 304, document replies, and the 400, 403, 404 and 500 error pages. The
 * Content-Security-Policy is chosen by kind: the start exchange policy, the page policy or the
 * document policy.
 */
#include <gtest/gtest.h>

#include <string>

#include "dispatch/reply/BrowserProtection.h"
#include "dispatch/reply/StartPages.h"
#include "http/handlers/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

class BrowserProtectionHttpTest : public THandlerHttpTest {};

TEST_F(BrowserProtectionHttpTest, EveryKindOfReplyCarriesTheHeaders) {
  Server().WriteWebFile("index.html", "<!doctype html><title>Vintrel</title>");
  Server().WriteWebFile("js/app.js", "export {};");
  THttpTestClient stranger = Server().Client();
  THttpTestClient browser = Browser();
  // A 304 needs the file's own time.
  const THttpResponse file = browser.Get("/js/app.js");
  // Held in a named string so that the Policy references of the document rows stay valid through
  // the loop below.
  const std::string document(dispatch::kDocumentPolicy);
  // Each row's request is sent, in order, while the array is built and before any check runs; the
  // Browser(false) rows use clients that are not signed in.
  const struct {
    const char* Kind;
    THttpResponse Reply;
    int Status;
    const std::string& Policy;
  } cases[] = {
      {"start page", stranger.Get("/"), 200, dispatch::StartExchangePolicy()},
      {"session check", Server().Client().Get("/$/start"), 200, dispatch::StartExchangePolicy()},
      {"page", browser.Get("/"), 200, dispatch::PagePolicy()},
      {"static file", file, 200, dispatch::PagePolicy()},
      {"not modified", browser.Get("/js/app.js", {{"If-Modified-Since", file.Header("Last-Modified")}}), 304,
       dispatch::PagePolicy()},
      // A document's reply, which a browser must not take for markup.
      {"sign-in", Browser(false).Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd"), 200, document},
      {"tree", browser.Get("/TreeData.php"), 200, document},
      {"grid", browser.Get("/GridData.php?Action=Q_ID&id=A&page=1&rows=10"), 200, document},
      {"history", browser.Get("/History.php"), 200, document},
      {"error page", browser.Get("/GridData.php?page=x"), 500, dispatch::PagePolicy()},
      {"login refused", Browser(false).Get("/TreeData.php"), 403, dispatch::PagePolicy()},
      {"missing file", browser.Get("/missing.js"), 404, dispatch::PagePolicy()},
      {"unparsable request", THttpTestClient::Parse(browser.SendRaw("GET\r\n\r\n")), 400, dispatch::PagePolicy()},
  };
  // Kind labels each failure, so a broken row can be told apart from the others.
  for (const auto& c : cases) {
    EXPECT_EQ(c.Reply.Status, c.Status) << c.Kind;
    EXPECT_EQ(c.Reply.Header("X-Content-Type-Options"), "nosniff") << c.Kind;
    EXPECT_EQ(c.Reply.Header("Content-Security-Policy"), c.Policy) << c.Kind;
    EXPECT_EQ(c.Reply.Header("X-Frame-Options"), "DENY") << c.Kind;
    EXPECT_EQ(c.Reply.Header("Referrer-Policy"), "same-origin") << c.Kind;
  }
}

}  // namespace
}  // namespace vintrel::testing
