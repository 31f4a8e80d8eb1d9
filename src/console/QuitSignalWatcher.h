#pragma once

#include <signal.h>

#include <functional>
#include <mutex>
#include <thread>

namespace vintrel::console {

// Turns SIGINT, SIGTERM and SIGHUP into a call of a handler on a thread of
// its own (sigwait), so that no work happens inside a signal handler.
// The constructor blocks those signals in the calling thread; threads
// started afterwards inherit the mask, so create the watcher in main before
// any other thread. A signal that comes while no handler is set is kept and
// handed to the next handler at once, so a quit before the window exists is
// not lost. The destructor stops the watcher thread; the signals stay
// blocked, so a second Ctrl-C while the server shuts down cannot cut the
// shutdown short.
// Thread safety: construct and destroy on the same thread; SetHandler from
// any thread. The handler runs on the watcher thread under the watcher's
// lock: once SetHandler(nullptr) has returned, it is no longer running.
class TQuitSignalWatcher {
 public:
  TQuitSignalWatcher();
  ~TQuitSignalWatcher();
  TQuitSignalWatcher(const TQuitSignalWatcher&) = delete;
  TQuitSignalWatcher& operator=(const TQuitSignalWatcher&) = delete;

  void SetHandler(std::function<void()> onQuit);

 private:
  void WatchLoop();

  sigset_t signals_;
  std::mutex mutex_;
  std::function<void()> onQuit_;
  bool quitPending_ = false;
  bool stopping_ = false;
  std::thread watcher_;
};

}  // namespace vintrel::console
