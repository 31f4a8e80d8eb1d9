/*
 * Checks that state-changing requests to GridData.php and TreeData.php are refused with 403 and
 * the refusal message when Sec-Fetch-Site says cross-site or Origin names another origin or
 * "null", and that such refusals leave the product and Tree tables untouched. The same requests
 * with same-origin, same-site, "none", own-origin or no such headers must succeed and change the
 * data. Plain reads succeed even cross-site. Every case runs through one logged-in browser against
 * freshly reset tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

using THeaders = std::vector<std::pair<std::string, std::string>>;

class CrossSiteHttpTest : public THandlerHttpTest {
 protected:
  // Restores one product row and the two Tree rows before each case, so a delete or update
  // accepted in an earlier case does not change the next case's starting data.
  void Reset() {
    Exec("delete from product; insert into product values('C001','A10','Apple',1.5,2);"
         "delete from Tree; insert into Tree values('A10','Fruit'),('A1001','Apple')");
  }
  // Product rows followed by Tree rows ordered by id; comparing two snapshots detects a write to
  // either table.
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
  const THeaders nullOrigin = {{"Origin", "null"}};
  const struct {
    std::string Target;
    std::string Body;  // a form post when not empty
    THeaders Headers;
    int Status;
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
  // One browser serves all cases, so the last check can show that the refusals did not end its
  // session.
  THttpTestClient browser = Browser();
  for (const auto& c : cases) {
    Reset();
    const THttpRows before = Snapshot();
    // An empty Body selects a GET carrying only the case's headers; otherwise Post sends the body
    // as a form.
    const THttpResponse reply =
        c.Body.empty() ? browser.Get(c.Target, c.Headers) : browser.Post(c.Target, c.Body, c.Headers);
    // The label names the first header's value, so a failing expectation shows which variant of a
    // request failed.
    const std::string label = c.Target + " " + c.Body + (c.Headers.empty() ? "" : " " + c.Headers[0].second);
    EXPECT_EQ(reply.Status, c.Status) << label;
    EXPECT_EQ(Snapshot() != before, c.Changes) << label;
    EXPECT_EQ(ShowsMessage(reply, "Cross-site request refused."), c.Status == 403) << label << reply.Body;
  }
  // The refusal ends nothing: the session is still signed in.
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=A10").Status, 200);
}

}  // namespace
}  // namespace vintrel::testing
