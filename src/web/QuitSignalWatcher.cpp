/*
 * Blocks SIGINT, SIGTERM and SIGHUP in the constructing thread, then waits for them with sigwait
 * on a watcher thread, which calls onQuit per signal until the destructor sets stopping_ and wakes
 * it.
 */
#include "web/QuitSignalWatcher.h"

#include <pthread.h>

#include <utility>

namespace vintrel::web {

TQuitSignalWatcher::TQuitSignalWatcher(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  // The mask is set before the thread starts, so the watcher inherits it.
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  watcher_ = std::thread([this] { WatchLoop(); });
}

TQuitSignalWatcher::~TQuitSignalWatcher() {
  stopping_.store(true);
  // Wakes sigwait with one of its own signals; the loop then sees stopping_.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

void TQuitSignalWatcher::WatchLoop() {
  for (;;) {
    int received = 0;
    if (sigwait(&signals_, &received) != 0) continue;
    // Checked after every wake, so the destructor's own SIGTERM ends the loop without calling
    // onQuit.
    if (stopping_.load()) return;
    onQuit_();
  }
}

}  // namespace vintrel::web
