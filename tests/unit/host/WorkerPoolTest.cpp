#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include "host/WorkerPool.h"

namespace vintrel::host {
namespace {

// Tasks keep arriving from another thread while the pool stops, as
// continuations of queued requests do: every task that Post took must run,
// or the request it carries is never answered and its session stays locked.
TEST(WorkerPool, EveryTaskItTakesWhileStoppingRuns) {
  for (int round = 0; round < 50; ++round) {
    TWorkerPool pool(2);
    std::atomic<int> taken{0};
    std::atomic<int> ran{0};
    std::atomic<bool> posting{false};
    std::thread poster([&] {
      // Yielding lets the threads empty the queue and leave while posts go
      // on; the cap ends a round whose threads never got to leave.
      while (taken < 1000000 && pool.Post([&ran] { ++ran; })) {
        ++taken;
        posting = true;
        std::this_thread::yield();
      }
    });
    while (!posting) std::this_thread::yield();
    pool.Stop();
    poster.join();
    EXPECT_EQ(ran.load(), taken.load()) << "round " << round;
  }
}

TEST(WorkerPool, ATaskPostedByARunningTaskWhileStoppingRuns) {
  TWorkerPool pool(1);
  std::atomic<bool> release{false};
  std::atomic<bool> followerTaken{false};
  std::atomic<bool> followerRan{false};
  ASSERT_TRUE(pool.Post([&] {
    while (!release) std::this_thread::yield();
    followerTaken = pool.Post([&] { followerRan = true; });
  }));
  std::thread stopper([&] { pool.Stop(); });
  release = true;
  stopper.join();
  EXPECT_TRUE(followerTaken);
  EXPECT_TRUE(followerRan);
  EXPECT_FALSE(pool.Post([] {})) << "a stopped pool takes no task";
}

// A failing task is logged, and its worker goes on with the next one.
TEST(WorkerPool, AFailingTaskIsLoggedAndTheWorkerGoesOn) {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::atomic<bool> nextRan{false};
  {
    TWorkerPool pool(1, 0, [&](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
    ASSERT_TRUE(pool.Post([] { throw std::runtime_error("History.db3: disk I/O error"); }));
    ASSERT_TRUE(pool.Post([] { throw 42; }));
    ASSERT_TRUE(pool.Post([&] { nextRan = true; }));
    pool.Stop();
  }
  EXPECT_TRUE(nextRan);
  EXPECT_EQ(lines, (std::vector<std::string>{"a worker task failed: History.db3: disk I/O error",
                                             "a worker task failed: unknown exception"}));
}

}  // namespace
}  // namespace vintrel::host
