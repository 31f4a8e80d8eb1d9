#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "dispatch/reply/ErrorPages.h"
#include "http/EngineServer.h"
#include "http/HalfSentRequest.h"
#include "web/Application.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// Polls a condition that the server reaches on its own threads.
template <typename TCondition>
bool Eventually(TCondition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::future<THttpResponse> GetAsync(const THttpTestClient& browser, std::string target) {
  return std::async(std::launch::async, [copy = browser, target]() mutable { return copy.Get(target); });
}

// What a request read before the stop may get: its reply, or a clear 503.
bool AnsweredOrTurnedAway(const THttpResponse& reply) {
  return (reply.Status == 200 && reply.Body == "done") ||
         (reply.Status == 503 &&
          reply.Body.find(dispatch::EscapeErrorText("The server is stopping.")) != std::string::npos);
}

// Stop runs while two sessions have requests inside a handler, one more
// request waits for its busy session, one session is idle and one client has
// sent only part of its head; the handler is let go shortly after Stop has
// begun.
TEST(Shutdown, StopFinishesRequestsInFlightAndFreesEverySession) {
  TTestServerOptions options;
  options.Listen = true;
  TEngineServer engine(std::move(options));
  host::TServer& server = engine.server.Server();
  THttpTestClient first = engine.StartedBrowser();
  THttpTestClient second = engine.StartedBrowser();
  THttpTestClient idle = engine.StartedBrowser();
  std::vector<std::shared_ptr<web::TIWApplication>> sessions;
  for (const THttpTestClient* browser : {&first, &second, &idle}) {
    sessions.push_back(server.Sessions().Find(browser->SessionId()));
    ASSERT_NE(sessions.back(), nullptr);
    ASSERT_NE(sessions.back()->Data(), nullptr) << "the new-session event gave the session no data module";
  }

  // Connections are accepted in order: once a later request is answered,
  // the half-sent one is being read.
  THalfSentRequest halfSent(engine.server.Port());
  ASSERT_TRUE(halfSent.Connected());
  ASSERT_EQ(engine.server.Client().Get("/$/ping").Body, "Pong");

  auto firstHeld = GetAsync(first, "/Gate.php");
  ASSERT_TRUE(engine.gate->WaitUntilInside(1));
  auto firstQueued = GetAsync(first, "/Gate.php");
  ASSERT_TRUE(Eventually([&] { return sessions[0]->QueuedCount() == 1; }));
  auto secondHeld = GetAsync(second, "/Gate.php");
  ASSERT_TRUE(engine.gate->WaitUntilInside(2));

  auto stopped = std::async(std::launch::async, [&server] { server.Stop(); });
  // Stop may not return (and so end the sessions) while handlers still run.
  EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout) << "Stop did not wait for the running requests";
  engine.gate->Open();

  ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "Stop hangs";
  // Requests that were inside the handler are answered in full; the one that
  // waited for its session is answered or turned away with 503. No client
  // is left waiting.
  for (auto* reply : {&firstHeld, &secondHeld, &firstQueued}) {
    ASSERT_EQ(reply->wait_for(5s), std::future_status::ready) << "a client still waits after Stop";
  }
  EXPECT_EQ(firstHeld.get().Body, "done");
  EXPECT_EQ(secondHeld.get().Body, "done");
  const THttpResponse queued = firstQueued.get();
  EXPECT_TRUE(AnsweredOrTurnedAway(queued)) << queued.StatusLine << "\n" << queued.Body;
  EXPECT_TRUE(halfSent.ClosedWithoutReplyWithin(5s)) << "a half-sent request keeps its connection after Stop";

  EXPECT_EQ(server.ActiveSessions(), 0u);
  for (const auto& session : sessions) {
    EXPECT_TRUE(session->Ended());
    EXPECT_EQ(session->Data(), nullptr) << "the data module of a session outlived Stop";
    EXPECT_EQ(session->QueuedCount(), 0u);
  }
}

// The same through the socket-free exchange: one request runs inside the
// handler and one waits for the session when Stop begins.
TEST(Shutdown, ARequestWaitingForItsSessionIsAnsweredAndTheLockFreed) {
  TEngineServer engine;
  host::TServer& server = engine.server.Server();
  THttpTestClient browser = engine.StartedBrowser();
  const auto session = server.Sessions().Find(browser.SessionId());
  ASSERT_NE(session, nullptr);

  auto held = GetAsync(browser, "/Gate.php");
  ASSERT_TRUE(engine.gate->WaitUntilInside(1));
  auto queued = GetAsync(browser, "/Gate.php");
  ASSERT_TRUE(Eventually([&] { return session->QueuedCount() == 1; }));

  auto stopped = std::async(std::launch::async, [&server] { server.Stop(); });
  EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout) << "Stop did not wait for the running requests";
  engine.gate->Open();
  ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "Stop hangs";

  EXPECT_EQ(held.get().Body, "done");
  const THttpResponse reply = queued.get();
  EXPECT_TRUE(AnsweredOrTurnedAway(reply)) << reply.StatusLine << "\n" << reply.Body;
  EXPECT_TRUE(session->Ended());
  EXPECT_EQ(session->QueuedCount(), 0u);
  EXPECT_TRUE(session->TryLock()) << "the session's lock is still held";
}

}  // namespace
}  // namespace vintrel::testing
