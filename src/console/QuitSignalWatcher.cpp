#include "console/QuitSignalWatcher.h"

#include <pthread.h>

#include <csignal>
#include <utility>

namespace vintrel::console {

TQuitSignalWatcher::TQuitSignalWatcher() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  // A shell starts background jobs with SIGINT ignored, and an ignored
  // signal never reaches sigwait. SIGHUP stays ignored when it is (nohup).
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) std::signal(signal, SIG_DFL);
  }
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  watcher_ = std::thread([this] { WatchLoop(); });
}

TQuitSignalWatcher::~TQuitSignalWatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes sigwait with one of its own signals; the loop then sees stopping_.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

void TQuitSignalWatcher::SetHandler(std::function<void()> onQuit) {
  std::lock_guard lock(mutex_);
  onQuit_ = std::move(onQuit);
  if (onQuit_ && quitPending_) {
    quitPending_ = false;
    onQuit_();
  }
}

void TQuitSignalWatcher::WatchLoop() {
  for (;;) {
    int received = 0;
    if (sigwait(&signals_, &received) != 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (onQuit_) {
      onQuit_();
    } else {
      quitPending_ = true;
    }
  }
}

}  // namespace vintrel::console
