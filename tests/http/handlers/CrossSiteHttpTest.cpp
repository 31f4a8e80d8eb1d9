/*
 * Checks the refusal of cross-site changes. Changes to the grid, tree and history documents, and
 * sign-ins, are answered 403 with the "Cross-site request refused." message when Sec-Fetch-Site,
 * Origin, Referer or navigation headers mark them as coming from another site or from a browser
 * navigation, and such requests change nothing. Own-origin, same-site and header-less requests go
 * through, and reads stay open. Each case resets the product and Tree tables, takes a snapshot,
 * sends the request and compares a new snapshot to tell whether anything changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/handlers/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

using THeaders = std::vector<std::pair<std::string, std::string>>;

class CrossSiteHttpTest : public THandlerHttpTest {
 protected:
  // Every case starts from these rows, so a delete in one case does not leave the next case
  // without its row.
  void Reset() {
    Exec("delete from product; insert into product values('C001','A10','Apple',1.5,2);"
         "delete from Tree; insert into Tree values('A10','Fruit'),('A1001','Apple')");
  }
  // Product rows, then Tree rows by id, joined into one list to compare before and after.
  THttpRows Snapshot() {
    THttpRows rows = Query("select * from product");
    for (auto& row : Query("select * from Tree order by id")) rows.push_back(row);
    return rows;
  }
};

// The test client's requests carry "Host: 127.0.0.1:8888".
TEST_F(CrossSiteHttpTest, ChangesFromAnotherSiteAreRefusedAndChangeNothing) {
  const THeaders crossSite = {{"Sec-Fetch-Site", "cross-site"}};
  const THeaders sameOrigin = {{"Sec-Fetch-Site", "same-origin"}};
  const THeaders sameSite = {{"Sec-Fetch-Site", "same-site"}};
  const THeaders otherOrigin = {{"Origin", "http://evil.example"}};
  const THeaders ownOrigin = {{"Origin", "http://127.0.0.1:8888"}};
  // An Origin of null counts as foreign and is refused.
  const THeaders nullOrigin = {{"Origin", "null"}};
  const struct {
    std::string Target;
    std::string Body;  // a form post when not empty
    THeaders Headers;
    int Status;
    // Whether the snapshot must differ after the request.
    bool Changes;
  } cases[] = {
      {"/GridData.php?Action=delete&id=C001", "", crossSite, 403, false},
      {"/GridData.php?Action=delete&id=C001", "", otherOrigin, 403, false},
      {"/GridData.php?Action=delete&id=C001", "", sameOrigin, 200, true},
      {"/GridData.php?Action=delete&id=C001", "", {}, 200, true},
      {"/GridData.php", "Action=update&id=C001&Rowdata=C001,A10,Pear,1,2", crossSite, 403, false},
      {"/GridData.php", "Action=update&id=C001&Rowdata=C001,A10,Pear,1,2", ownOrigin, 200, true},
      {"/GridData.php", "Action=insert+into&Rowdata=C002,A10,Pear,1,2", nullOrigin, 403, false},
      {"/GridData.php", "Action=insert+into&Rowdata=C002,A10,Pear,1,2", sameSite, 200, true},
      {"/TreeData.php", "Action=Add&ID=A10&Title=Pear", crossSite, 403, false},
      {"/TreeData.php", "Action=Add&ID=A10&Title=Pear", ownOrigin, 200, true},
      {"/TreeData.php?Action=Del&ID=A1001", "", otherOrigin, 403, false},
      {"/TreeData.php?Action=Del&ID=A1001", "", {{"Sec-Fetch-Site", "none"}}, 200, true},
      // Reads stay open: the session cookie and the login decide, as before.
      {"/GridData.php?Action=Q_ID&id=A10", "", crossSite, 200, false},
      {"/TreeData.php", "", crossSite, 200, false},
  };
  // Signed in, so an allowed change is carried out rather than refused for want of a sign-in.
  THttpTestClient browser = Browser();
  for (const auto& c : cases) {
    Reset();
    const THttpRows before = Snapshot();
    const THttpResponse reply =
        c.Body.empty() ? browser.Get(c.Target, c.Headers) : browser.Post(c.Target, c.Body, c.Headers);
    // The label joins the target, the body and the first header's value, so a failing case can be
    // found.
    const std::string label = c.Target + " " + c.Body + (c.Headers.empty() ? "" : " " + c.Headers[0].second);
    EXPECT_EQ(reply.Status, c.Status) << label;
    EXPECT_EQ(Snapshot() != before, c.Changes) << label;
    // The refusal message must appear exactly on the 403 rows and on no allowed reply.
    EXPECT_EQ(ShowsMessage(reply, "Cross-site request refused."), c.Status == 403) << label << reply.Body;
  }
  // The refusal ends nothing: the session is still signed in.
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=A10").Status, 200);
}

// Header sets as browsers send them. Over plain HTTP to an address that is
// not this host, a link or form from another page carries no Sec-Fetch-*
// and no Origin, but Upgrade-Insecure-Requests and usually the Referer.
TEST_F(CrossSiteHttpTest, ChangesByABrowserNavigationOrFromAForeignPageAreRefused) {
  // Upgrade-Insecure-Requests marks a navigation; with it, a change is refused even without a
  // Referer, as the next set shows.
  const THeaders linkOverHttp = {{"Upgrade-Insecure-Requests", "1"}, {"Referer", "http://evil.example/page.html"}};
  const THeaders linkWithoutReferer = {{"Upgrade-Insecure-Requests", "1"}};
  const THeaders formGetOverHttp = {
      {"Cache-Control", "max-age=0"}, {"Upgrade-Insecure-Requests", "1"}, {"Referer", "http://evil.example/"}};
  const THeaders linkOverHttps = {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"},
                                  {"Sec-Fetch-User", "?1"},         {"Sec-Fetch-Dest", "document"},
                                  {"Upgrade-Insecure-Requests", "1"}};
  // A typed address has Sec-Fetch-Site none, yet it is refused here as a navigation, while the
  // first test lets Sec-Fetch-Site none alone through.
  const THeaders typedAddress = {{"Sec-Fetch-Site", "none"}, {"Sec-Fetch-Mode", "navigate"},
                                 {"Sec-Fetch-Dest", "document"}, {"Upgrade-Insecure-Requests", "1"}};
  // A Referer to another site is enough on its own to refuse the request.
  const THeaders imageFromForeignPage = {{"Referer", "http://evil.example/"}};
  const THeaders ownFetchOverHttp = {{"Referer", "http://127.0.0.1:8888/"}, {"Accept", "*/*"}};
  const THeaders ownFetchOverHttps = {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "cors"},
                                      {"Sec-Fetch-Dest", "empty"},       {"Referer", "http://127.0.0.1:8888/"}};
  // A request with no headers at all, as a script sends here, is let through.
  const THeaders script = {};
  const struct {
    const char* Name;
    const THeaders& Headers;
    int Status;  // 403 refused, 200 allowed
  } senders[] = {
      {"link over HTTP", linkOverHttp, 403},
      {"link without Referer", linkWithoutReferer, 403},
      {"form GET over HTTP", formGetOverHttp, 403},
      {"link over HTTPS", linkOverHttps, 403},
      {"typed address", typedAddress, 403},
      {"image on a foreign page", imageFromForeignPage, 403},
      {"our page's fetch over HTTP", ownFetchOverHttp, 200},
      {"our page's fetch over HTTPS", ownFetchOverHttps, 200},
      {"a script", script, 200},
  };
  // All three changes are GETs, the form a link or image can send.
  const char* const changes[] = {"/TreeData.php?Action=Del&ID=A10", "/GridData.php?Action=delete&id=C001",
                                 "/History.php?Action=undo&id=1"};
  THttpTestClient browser = Browser();
  // Entry 1 of the history, for the undo.
  Reset();
  // The insert becomes history entry 1, which the undo target names.
  ASSERT_EQ(browser.Post("/GridData.php", "Action=insert+into&Rowdata=C002,A10,Pear,1,2").Status, 200);
  // Every sender is tried against every change, each starting from the reset rows.
  for (const auto& sender : senders) {
    for (const char* target : changes) {
      Reset();
      const THttpRows before = Snapshot();
      const THttpResponse reply = browser.Get(target, sender.Headers);
      const std::string label = std::string(sender.Name) + ": " + target;
      if (sender.Status == 403) {
        EXPECT_EQ(reply.Status, 403) << label << reply.Body;
        EXPECT_EQ(Snapshot(), before) << label;
      } else {
        // Allowed through; an undo of an entry already undone is refused
        // for its own reason.
        EXPECT_NE(reply.Status, 403) << label << reply.Body;
      }
    }
  }
  // The same navigation headers on a read still get 200.
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=A10", linkOverHttp).Status, 200);
}

// Sign-ins are checked like changes: a page elsewhere cannot spend the
// sign-in brake's failures of a real user.
TEST_F(CrossSiteHttpTest, SignInsFromAnotherSiteAreRefusedAndDoNotTripTheBrake) {
  THttpTestClient victim = Browser(false);
  // Each set holds one foreign sign: Sec-Fetch-Site, a navigation, a foreign Referer or a foreign
  // Origin.
  const THeaders foreign[] = {{{"Sec-Fetch-Site", "cross-site"}},
                              {{"Upgrade-Insecure-Requests", "1"}},
                              {{"Referer", "http://evil.example/"}},
                              {{"Origin", "http://evil.example"}}};
  // Five rounds of four sets send 20 refused wrong-password sign-ins. The right password
  // afterwards must still succeed with body 1, so none of them counted toward the brake.
  for (int round = 0; round < 5; ++round) {
    for (const THeaders& headers : foreign) {
      const THttpResponse refused = victim.Get("/Login.php?username=admin&passw=wrong", headers);
      EXPECT_EQ(refused.Status, 403) << headers[0].first;
    }
  }
  // A status question is no sign-in and stays open.
  EXPECT_EQ(victim.Get("/Login.php?iflogin=1", foreign[0]).Body, "0");
  const THttpResponse signedIn = victim.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd");
  EXPECT_EQ(signedIn.Status, 200);
  EXPECT_EQ(signedIn.Body, "1");
}

}  // namespace
}  // namespace vintrel::testing
