#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "system/FileDescriptor.h"

namespace vintrel::engine {

class TEventLoop;

// Something a loop watches: a descriptor's readiness and, while it is
// tracked, a deadline. Every call comes on the loop's thread.
class TLoopWatcher {
 public:
  virtual ~TLoopWatcher() = default;
  // The descriptor's epoll events (EPOLLIN, EPOLLOUT, EPOLLHUP...).
  virtual void OnEvents(std::uint32_t events) = 0;
  // The deadline set with TEventLoop::SetDeadline has passed.
  virtual void OnDeadline() = 0;
  // Give up: a step of this watcher threw, or the loop ended while it was
  // tracked. A connection closes.
  virtual void Abandon() noexcept = 0;

 private:
  friend class TEventLoop;
  TLoopWatcher* prev_ = nullptr;
  TLoopWatcher* next_ = nullptr;
  bool tracked_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

// One I/O thread's loop over its own epoll set, in the manner of nginx's
// workers: a connection accepted by this thread is read, answered and closed
// by it, so the common path never wakes another thread. Deadlines are not
// timers: the tracked watchers are swept every `tick` (epoll_wait's own
// timeout), which costs no system call per request. Other threads hand work
// in through Post (an eventfd wakes the loop).
// An exception that escapes a watcher or a task is logged, one line for each
// (a watcher is then abandoned), and the loop goes on: neither the thread
// nor the process ends with the failed request.
// Thread safety: Post, Stop and InLoopThread from any thread; everything
// else on the loop's thread, or on any one thread while the loop does not
// run.
class TEventLoop {
 public:
  using TLog = std::function<void(const std::string&)>;

  // Throws std::runtime_error with the system's message when the epoll set
  // or its eventfd cannot be made.
  TEventLoop(std::chrono::milliseconds tick, TLog log);
  ~TEventLoop();
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // Runs until Stop, on the calling thread.
  void Run() noexcept;
  void Stop() noexcept;
  bool InLoopThread() const noexcept;
  // Runs `task` on the loop's thread; a task posted after the loop ended is
  // destroyed unrun with the loop.
  void Post(std::function<void()> task);

  // epoll_ctl ADD / MOD for `fd`, whose events go to `watcher`; false with
  // errno set when the system refuses.
  bool Watch(int fd, std::uint32_t events, TLoopWatcher& watcher) noexcept;
  bool Rewatch(int fd, std::uint32_t events, TLoopWatcher& watcher) noexcept;
  // epoll_ctl DEL; a failure (the descriptor is not watched) is ignored.
  void Unwatch(int fd) noexcept;

  // A tracked watcher is swept for its deadline and abandoned when the loop
  // ends; SetDeadline tracks it too.
  void Track(TLoopWatcher& watcher) noexcept;
  void Untrack(TLoopWatcher& watcher) noexcept;
  void SetDeadline(TLoopWatcher& watcher, std::chrono::steady_clock::duration after) noexcept;
  void ClearDeadline(TLoopWatcher& watcher) noexcept;
  // Abandons every tracked watcher; after Run has returned.
  void AbandonAll() noexcept;

  // Keeps `owner` alive until the current round of events is handled, so
  // that an event of the same round never meets a destroyed watcher.
  void Retire(std::shared_ptr<void> owner);

 private:
  bool Control(int operation, int fd, std::uint32_t events, TLoopWatcher& watcher) noexcept;
  int TimeoutMs(std::chrono::steady_clock::time_point now) const;
  void RunTasks();
  void Sweep(std::chrono::steady_clock::time_point now);
  // Makes epoll_wait return: a write to the eventfd.
  void Wake() noexcept;

  std::chrono::milliseconds tick_;
  TLog log_;
  system::TFileDescriptor epoll_;

  system::TFileDescriptor wake_;
  std::atomic<bool> stopping_{false};

  std::mutex tasksMutex_;
  std::vector<std::function<void()>> tasks_;
  bool wakePending_ = false;

  // Loop thread only.
  TLoopWatcher* tracked_ = nullptr;
  std::chrono::steady_clock::time_point nextSweep_{};
  std::vector<std::shared_ptr<void>> retired_;
};

}  // namespace vintrel::engine
