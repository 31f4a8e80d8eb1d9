/*
 * Tests RunAction through a one-action document. TOneActionDocument runs AddRow under a
 * TActionRule, and the checks cover what the rule decides: whether a cross-site change is refused
 * with 403, whether the routine runs inside a recorded change, and whether it holds the tree
 * change lock. AddRow writes what it saw into the global seen, which is reset before each case.
 * Further tests check that a committed change is one history entry and that a failing routine
 * leaves nothing behind.
 */
#include "handlers/DocumentAction.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

#include "HandlerTestFixture.h"
#include "handlers/ChangeRecording.h"
#include "handlers/History.h"
#include "handlers/TreeChangeLock.h"
#include "web/Errors.h"

namespace vintrel::handlers {
namespace {

// What a routine saw while it ran.
struct TSeen {
  bool ran = false;
  bool recording = false;   // inside a recorded change
  bool treeLocked = false;  // the tree lock held (for another thread)
};
TSeen seen;

// The attempt runs on a separate thread, so a lock held by the calling thread shows as taken; get
// waits for the answer.
bool TreeLockedForOthers() {
  return std::async(std::launch::async, [] {
           std::unique_lock lock(TreeChangeMutex(), std::try_to_lock);
           return !lock.owns_lock();
         }).get();
}

// Adds a row and notes what it saw; fails after the row when asked to.
std::string AddRow(const bool& fail, const TActionCall&) {
  // seen is filled before the insert and the possible throw, so it is recorded even when the
  // routine fails.
  seen = {true, CurrentRecorder().Active(), TreeLockedForOthers()};
  // The insert goes through the session's own connection, so whether it stays depends on how
  // RunAction ends the change.
  session::CurrentUserSession()->sqlcon.ExecSQL("insert into t values('x')");
  if (fail) throw std::runtime_error("routine failed");
  return "done";
}

// A document of one action, run under the "Action" field as sent; the field
// "fail" makes the routine fail after its change, "crossSite" makes the
// request come from another site.
class TOneActionDocument : public web::TContentBase {
 public:
  // The action is listed as "listed", yet requests send Action=sent and still run it; the history
  // test expects the sent value to be recorded.
  explicit TOneActionDocument(TActionRule rule) : row_{"listed", &AddRow, rule} { FileMustExist = false; }

 protected:
  bool Execute(web::THttpRequest& request, web::THttpReply& reply, const std::string&, web::TIWApplication&,
               web::TStrings&) override {
    // A cross-site request is simulated by adding the Sec-Fetch-Site header before RunAction sees
    // the request.
    if (!request.QueryFields().Values("crossSite").empty()) {
      request.Headers.emplace_back("Sec-Fetch-Site", "cross-site");
    }
    const bool fail = !request.QueryFields().Values("fail").empty();
    // fail is passed as the row's bool argument and reaches AddRow as its first parameter.
    reply.WriteString(RunAction("Test.php", row_, request.QueryFields().Values("Action"), fail, request, reply,
                                Counters()));
    return true;
  }

 private:
  TDocumentAction<bool> row_;
};

// kRead leaves every field at its default; the others mark a change to table t, with or without
// the tree lock, or a change the routine records itself with no table.
constexpr TActionRule kRead{};
constexpr TActionRule kChange{.changesData = true, .table = "t", .takesTreeLock = false, .recordedByRoutine = false};
constexpr TActionRule kTreeChange{.changesData = true, .table = "t", .takesTreeLock = true, .recordedByRoutine = false};
constexpr TActionRule kSelfRecorded{
    .changesData = true, .table = "", .takesTreeLock = false, .recordedByRoutine = true};

class DocumentActionTest : public testing::THandlerTest {
 protected:
  void SetUp() override {
    THandlerTest::SetUp();
    Db().Exec("create table t(k text)");
    seen = {};
  }
  std::string RowCount() { return Db().Query("select count(*) from t").at(0).at(0); }
};

TEST_F(DocumentActionTest, TheRuleDecidesRefusalLockAndRecord) {
  struct TCase {
    const char* name;
    TActionRule rule;
    bool crossSite;
    bool refused;
    TSeen expected;
  };
  // Only change rules are refused from another site, and a refused action never runs. Only kChange
  // and kTreeChange run inside a recorded change, and only kTreeChange holds the tree lock.
  const TCase cases[] = {
      {"read", kRead, false, false, {true, false, false}},
      {"read from another site", kRead, true, false, {true, false, false}},
      {"change", kChange, false, false, {true, true, false}},
      {"change from another site", kChange, true, true, {}},
      {"tree change", kTreeChange, false, false, {true, true, true}},
      {"change recorded by its routine", kSelfRecorded, false, false, {true, false, false}},
      {"change recorded by its routine, from another site", kSelfRecorded, true, true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    seen = {};
    TOneActionDocument document(c.rule);
    const std::string before = RowCount();
    std::vector<std::string> fields = {"Action=sent"};
    if (c.crossSite) fields.push_back("crossSite=1");
    auto& session = NewSession();
    if (c.refused) {
      try {
        session.Run(document, fields);
        ADD_FAILURE() << "not refused";
      } catch (const web::EHttpStatusError& error) {
        EXPECT_EQ(error.Status(), 403);
      }
      // A refusal leaves the table's row count as it was.
      EXPECT_EQ(RowCount(), before);
    } else {
      EXPECT_EQ(session.Run(document, fields).Body(), "done");
    }
    EXPECT_EQ(seen.ran, c.expected.ran);
    EXPECT_EQ(seen.recording, c.expected.recording);
    EXPECT_EQ(seen.treeLocked, c.expected.treeLocked);
    EXPECT_FALSE(session.Data().history.Active()) << "the change is over";
  }
  // After all cases the tree lock must be free again.
  EXPECT_FALSE(TreeLockedForOthers());
}

TEST_F(DocumentActionTest, CommittedChangeIsOneEntryNamingDocumentSentActionAndTable) {
  TOneActionDocument document(kChange);
  auto& session = NewSession();
  session.Run(document, {"Action=sent"});
  THistoryData history;
  const std::string listing = session.Run(history, {}).Body();
  // The entry names the document passed to RunAction, the action as sent and the rule's table.
  EXPECT_NE(listing.find(R"("document":"Test.php","action":"sent","table":"t")"), std::string::npos) << listing;
  EXPECT_NE(listing.find(R"("total":1)"), std::string::npos) << listing;
}

TEST_F(DocumentActionTest, FailedRoutineLeavesNoRowNoEntryAndNoLock) {
  TOneActionDocument document(kTreeChange);
  auto& session = NewSession();
  // RunError returns the routine's message, and the row it inserted before throwing must be gone.
  EXPECT_EQ(session.RunError(document, {"Action=sent", "fail=1"}), "routine failed");
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(RowCount(), "0");
  EXPECT_FALSE(session.Data().history.Active());
  EXPECT_FALSE(TreeLockedForOthers());
  THistoryData history;
  EXPECT_NE(session.Run(history, {}).Body().find(R"("total":0)"), std::string::npos);
}

}  // namespace
}  // namespace vintrel::handlers
