#include "console/QuitSignalWatcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace vintrel::console {
namespace {

// Counts handler calls and waits for them (generously: the machine is
// shared; the call normally comes at once).
class TCallCounter {
 public:
  std::function<void()> Handler() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++calls_;
      called_.notify_all();
    };
  }
  bool WaitFor(int calls) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(30), [&] { return calls_ >= calls; });
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable called_;
  int calls_ = 0;
};

TEST(QuitSignalWatcher, TurnsEachQuitSignalIntoACallAndStopsCleanly) {
  // Ignored as in a shell's background job: the watcher must still see it.
  std::signal(SIGINT, SIG_IGN);
  TCallCounter counter;
  {
    TQuitSignalWatcher watcher;
    watcher.SetHandler(counter.Handler());
    int expected = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      ASSERT_EQ(::kill(::getpid(), signal), 0);
      ASSERT_TRUE(counter.WaitFor(++expected)) << "signal " << signal;
    }
  }
  EXPECT_EQ(counter.Calls(), 3);  // stopping the watcher is not reported as a quit
}

TEST(QuitSignalWatcher, SignalBeforeTheHandlerIsSetIsHandedOverLater) {
  TCallCounter counter;
  TQuitSignalWatcher watcher;
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  // Set the handler only once the watcher has taken the signal.
  for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&pending, SIGTERM)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  watcher.SetHandler(counter.Handler());
  EXPECT_TRUE(counter.WaitFor(1));
  watcher.SetHandler(nullptr);
}

}  // namespace
}  // namespace vintrel::console
