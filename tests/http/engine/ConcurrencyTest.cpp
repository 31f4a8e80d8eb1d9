#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "http/EngineServer.h"

namespace vintrel::testing {
namespace {

// Polls a condition that the server reaches on its own threads.
template <typename TCondition>
bool Eventually(TCondition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::future<THttpResponse> GetAsync(const THttpTestClient& browser, std::string target) {
  return std::async(std::launch::async, [copy = browser, target]() mutable { return copy.Get(target); });
}

TEST(Concurrency, OneSessionRunsOneRequestAtATimeWhileOthersRunInParallel) {
  // Fewer workers than queued requests: a request waiting for its session
  // must not hold a worker, or the second session would starve.
  TTestServerOptions options;
  options.AdjustSettings = [](dispatch::TServerSettings& settings) { settings.WorkerThreads = 2; };
  TEngineServer engine(std::move(options));
  THttpTestClient first = engine.StartedBrowser();
  THttpTestClient second = engine.StartedBrowser();
  const auto firstSession = engine.server.Server().Sessions().Find(first.SessionId());
  ASSERT_NE(firstSession, nullptr);

  std::vector<std::future<THttpResponse>> firstReplies;
  firstReplies.push_back(GetAsync(first, "/Gate.php"));
  ASSERT_TRUE(engine.gate->WaitUntilInside(1));
  for (int i = 0; i < 4; ++i) firstReplies.push_back(GetAsync(first, "/Gate.php"));
  ASSERT_TRUE(Eventually([&] { return firstSession->QueuedCount() == 4; }));

  auto secondReply = GetAsync(second, "/Gate.php");
  EXPECT_TRUE(engine.gate->WaitUntilInside(2)) << "the second session did not run beside the first";

  engine.gate->Open();
  for (auto& reply : firstReplies) EXPECT_EQ(reply.get().Body, "done");
  EXPECT_EQ(secondReply.get().Body, "done");

  // The first session's requests never overlapped.
  int inside = 0;
  for (const auto& event : engine.gate->Events()) {
    if (event.sessionId != first.SessionId()) continue;
    inside += event.enter ? 1 : -1;
    EXPECT_TRUE(inside == 0 || inside == 1);
  }
  EXPECT_EQ(engine.gate->Events().size(), 12u);
}

}  // namespace
}  // namespace vintrel::testing
