/*
 * Tests TEventLoop running on a helper thread. Posted tasks that throw are logged and the loop
 * serves on. A watcher whose OnEvents throws is abandoned, deadlines fire or are cleared, and
 * AbandonAll abandons each tracked watcher once. TLines collects log lines, TRunningLoop owns the
 * loop and its thread, and TProbe counts the callbacks it receives.
 */
#include <gtest/gtest.h>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/EventLoop.h"
#include "system/FileDescriptor.h"

namespace vintrel::engine {
namespace {

using namespace std::chrono_literals;

// The log callback runs on the loop's thread while Get runs on the test thread, so both lock the
// same mutex.
class TLines {
 public:
  TEventLoop::TLog Log() {
    return [this](const std::string& line) {
      std::lock_guard guard(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> Get() {
    std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Runs a loop on its own thread for one test.
class TRunningLoop {
 public:
  // loop is declared before thread, so it is fully built before the thread starts calling Run.
  explicit TRunningLoop(TEventLoop::TLog log) : loop(10ms, std::move(log)), thread([this] { loop.Run(); }) {}
  // Stop and join come first, so AbandonAll runs only once the loop's thread has ended.
  ~TRunningLoop() {
    loop.Stop();
    thread.join();
    loop.AbandonAll();
  }
  // Runs `step` on the loop's thread and waits for it.
  template <typename TStep>
  void OnLoop(TStep step) {
    std::promise<void> done;
    loop.Post([&] {
      step();
      done.set_value();
    });
    // The 20-second limit turns a stalled loop into a failure instead of a hung test.
    ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready) << "the loop does not run";
  }

  TEventLoop loop;
  std::thread thread;
};

TEST(EventLoop, ATaskThatThrowsIsLoggedOnceAndTheThreadServesOn) {
  TLines lines;
  {
    TRunningLoop running(lines.Log());
    // The log must then hold one line per throw, bad_alloc first and the thrown int as an unknown
    // exception.
    running.loop.Post([] { throw std::bad_alloc(); });
    running.loop.Post([] { throw 42; });
    bool inLoopThread = false;
    running.OnLoop([&] { inLoopThread = running.loop.InLoopThread(); });
    EXPECT_TRUE(inLoopThread);
    // InLoopThread is true only on the loop's own thread.
    EXPECT_FALSE(running.loop.InLoopThread());
  }
  const auto logged = lines.Get();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[0].starts_with("Error: ")) << logged[0];
  EXPECT_NE(logged[0].find("bad_alloc"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("unknown exception"), std::string::npos) << logged[1];
}

// Watches one end of a socket pair; counts what the loop tells it.
class TProbe final : public TLoopWatcher {
 public:
  void OnEvents(std::uint32_t) override {
    ++events;
    if (throwOnEvents) throw std::runtime_error("probe failed");
  }
  void OnDeadline() override {
    ++deadlines;
    deadlinePassed.set_value();
  }
  void Abandon() noexcept override { ++abandoned; }

  bool throwOnEvents = false;
  int events = 0;
  int deadlines = 0;
  int abandoned = 0;
  std::promise<void> deadlinePassed;
};

TEST(EventLoop, DeadlinesAndFailedWatchers) {
  TLines lines;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  system::TFileDescriptor watched(pair[0]), other(pair[1]);
  // expiring gets a 30 ms deadline that runs out, cleared one that is cleared at once, tracked is
  // only tracked, and failing throws from its first event.
  TProbe expiring, cleared, failing, tracked;
  {
    TRunningLoop running(lines.Log());
    running.OnLoop([&] {
      running.loop.SetDeadline(expiring, 30ms);
      running.loop.SetDeadline(cleared, 30ms);
      running.loop.ClearDeadline(cleared);
      running.loop.Track(tracked);
      failing.throwOnEvents = true;
      ASSERT_TRUE(running.loop.Watch(watched.Get(), EPOLLIN | EPOLLET, failing));
    });
    // Writing one byte makes the watched end readable, which wakes the edge-triggered watch on
    // failing.
    ASSERT_EQ(::write(other.Get(), "x", 1), 1);
    ASSERT_EQ(expiring.deadlinePassed.get_future().wait_for(20s), std::future_status::ready);
    // A later round: the failed watcher's round is over.
    running.OnLoop([&] {
      EXPECT_EQ(failing.events, 1);
      EXPECT_EQ(failing.abandoned, 1);
      EXPECT_EQ(expiring.deadlines, 1);
      EXPECT_EQ(cleared.deadlines, 0);
      running.loop.Unwatch(watched.Get());
    });
  }
  // Ended loops abandon what they still track, once.
  EXPECT_EQ(expiring.abandoned, 1);
  // A cleared deadline still leaves its watcher to be abandoned when the loop ends.
  EXPECT_EQ(cleared.abandoned, 1);
  EXPECT_EQ(tracked.abandoned, 1);
  // failing stays at one: the abandon after its throw is not repeated at the end.
  EXPECT_EQ(failing.abandoned, 1);
  const auto logged = lines.Get();
  // Only the probe's throw is logged.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("probe failed"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace vintrel::engine
