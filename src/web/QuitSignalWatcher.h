#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace vintrel::web {

// Turns SIGINT, SIGTERM and SIGHUP into a call of onQuit on a thread of its
// own (sigwait), so that no work happens inside a signal handler.
// The constructor blocks those signals in the calling thread; threads
// started afterwards inherit the mask, so create the watcher in main before
// any other thread. The destructor stops the watcher thread; the signals
// stay blocked, so a second Ctrl-C while the server shuts down cannot cut
// the shutdown short.
// Thread safety: construct and destroy on the same thread; onQuit runs on
// the watcher thread, once per signal received.
class TQuitSignalWatcher {
 public:
  explicit TQuitSignalWatcher(std::function<void()> onQuit);
  ~TQuitSignalWatcher();
  TQuitSignalWatcher(const TQuitSignalWatcher&) = delete;
  TQuitSignalWatcher& operator=(const TQuitSignalWatcher&) = delete;

 private:
  void WatchLoop();

  std::function<void()> onQuit_;
  sigset_t signals_;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace vintrel::web
