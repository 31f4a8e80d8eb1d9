/*
 * Tests TDispatcher on its own, through a fixture that builds one session, a handler at
 * "Large.php" and a post function that either runs a task at once or refuses it. Run hands
 * Dispatch a sink that keeps the reply; an empty optional means the connection got no answer. The
 * tests cover a completion that throws, falling back to the error page or to nothing, and queued
 * requests answered with 503 when posting stops, each check ending with the session lock free.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/Dispatcher.h"
#include "dispatch/reply/ErrorPages.h"
#include "dispatch/ServerSettings.h"
#include "sessionstore/SessionStore.h"
#include "support/TempFolder.h"
#include "web/ContentBase.h"
#include "web/Handlers.h"

namespace vintrel::dispatch {
namespace {

// Answers "large" with 2,000 bytes of text, which compression would take on.
class TLargeReplyHandler : public web::TContentBase {
 public:
  // FileMustExist is cleared so the handler runs without a Large.php file under the content path.
  TLargeReplyHandler() { FileMustExist = false; }

 protected:
  bool Execute(web::THttpRequest&, web::THttpReply& reply, const std::string&, web::TIWApplication&,
               web::TStrings&) override {
    // 2000 bytes is above the compression limit, and InSession offers gzip, so completion has
    // compression work to do.
    reply.WriteString(std::string(2000, 'x'));
    return true;
  }
};

// The core on its own: one live session, the test's handler at "Large.php",
// posts that run at once (or are refused), and a reply completion that the
// test may make fail.
class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() {
    // The trailing slash is kept so that file names can be appended directly.
    settings_.ContentPath = folder_.Path().string() + "/";
    handlers_.Add("", "Large.php", std::make_unique<TLargeReplyHandler>());
    // Handlers are locked only after every route has been added.
    handlers_.Lock();
    // CreateLocked returns the session already locked; it is unlocked so the first dispatched
    // request can take it.
    session_ = sessions_.CreateLocked();
    session_->Unlock();
  }

  TDispatcher MakeCore(TDispatcher::TCompleteReply complete = CompleteReply) {
    // Tasks run inline, so Dispatch has finished with the reply by the time it returns; setting
    // postsTaken_ to false makes every post refuse. The same lambda fills both post slots.
    auto post = [this](std::function<void()> task) {
      if (!postsTaken_) return false;
      task();
      return true;
    };
    return TDispatcher(settings_, handlers_, sessions_, post, post, errorPages_, nullptr, std::move(complete));
  }

  web::THttpRequest InSession(std::string target) const {
    web::THttpRequest request;
    request.Method = "GET";
    request.Target = std::move(target);
    request.Headers.emplace_back("Accept-Encoding", "gzip");
    // The cookie value is the session id followed by "_1".
    request.Headers.emplace_back("Cookie", settings_.SessionCookieName() + "=" + session_->SessionId() + "_1");
    return request;
  }

  // Dispatches and returns the reply the sink got, if any.
  std::optional<web::THttpReply> Run(TDispatcher& core, web::THttpRequest request) {
    std::optional<web::THttpReply> answer;
    // The sink writes through a reference to the local optional, which works only because posted
    // tasks run before Dispatch returns.
    core.Dispatch(std::move(request), [&answer](web::THttpReply reply) { answer = std::move(reply); });
    return answer;
  }

  testing::TTempFolder folder_;
  TServerSettings settings_;
  web::THandlers handlers_;
  sessionstore::TSessionStore sessions_{web::SystemClock(), 10};
  TErrorPages errorPages_{"Vintrel", folder_.Path()};
  std::shared_ptr<web::TIWApplication> session_;
  bool postsTaken_ = true;
};

TEST_F(Dispatcher, AFailedCompletionBecomesTheErrorPageOrClosesTheConnection) {
  const struct {
    const char* Name;
    int FailingCalls;  // completions that throw before one succeeds
    bool Answered;
  } cases[] = {
      {"completion works", 0, true},
      {"the reply's completion fails", 1, true},
      {"the error page's completion fails too", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int calls = 0;
    TDispatcher core = MakeCore([&calls, &c](const web::THttpRequest& request, web::THttpReply& reply,
                                             const TServerSettings& settings, const TCookieAction& cookie) {
      // The counter is shared by every completion of one dispatch, so FailingCalls of 1 fails the
      // reply's completion and 2 also fails the error page's.
      if (++calls <= c.FailingCalls) throw std::bad_alloc();
      CompleteReply(request, reply, settings, cookie);
    });
    const std::optional<web::THttpReply> reply = Run(core, InSession("/Large.php"));
    ASSERT_EQ(reply.has_value(), c.Answered);
    // After one failure the error page goes out as status 500 with no Set-Cookie header; after
    // two, nothing is sent.
    if (reply && c.FailingCalls == 0) {
      EXPECT_EQ(reply->Status, 200);
    } else if (reply) {
      EXPECT_EQ(reply->Status, 500);
      EXPECT_NE(reply->Body().find("Application Error"), std::string::npos);
      for (const auto& [name, value] : reply->Headers) EXPECT_NE(name, "Set-Cookie");
    }
    // The session is free again either way.
    EXPECT_TRUE(session_->TryLock());
    session_->Unlock();
  }
}

TEST_F(Dispatcher, ARequestQueuedWhenPostsAreRefusedGets503AndPassesTheLockOn) {
  TDispatcher core = MakeCore();
  // The test holds the lock, so both dispatches below must wait in the session's queue.
  ASSERT_TRUE(session_->TryLock());  // a request is running in the session
  std::vector<web::THttpReply> replies;
  for (int i = 0; i < 2; ++i) {
    core.Dispatch(InSession("/Large.php"), [&replies](web::THttpReply reply) { replies.push_back(std::move(reply)); });
  }
  ASSERT_EQ(session_->QueuedCount(), 2u);
  ASSERT_TRUE(replies.empty());

  postsTaken_ = false;  // the server stops
  // Unlock returns the next queued task, if any; running it with posts refused must answer both
  // queued requests and hand the lock on.
  if (auto next = session_->Unlock()) next();

  ASSERT_EQ(replies.size(), 2u);
  for (const web::THttpReply& reply : replies) {
    EXPECT_EQ(reply.Status, 503);
    // The body is searched for the escaped form, as error pages escape their message text.
    EXPECT_NE(reply.Body().find(EscapeErrorText("The server is stopping.")), std::string::npos);
  }
  EXPECT_EQ(session_->QueuedCount(), 0u);
  // A lock left held would block every later request to this session.
  EXPECT_TRUE(session_->TryLock()) << "a session lock is still held";
  session_->Unlock();
}

}  // namespace
}  // namespace vintrel::dispatch
