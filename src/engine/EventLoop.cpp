/*
 * Runs one thread's epoll loop. Each round waits with a timeout taken from the next sweep, hands
 * each event to the watcher whose address is in its epoll data, runs posted tasks when the eventfd
 * marker shows up, sweeps tracked deadlines once a tick has passed, then drops retired owners.
 * Tracked watchers form an intrusive doubly linked list through their own prev_ and next_, with
 * tracked_ as head. Posted tasks are queued under a mutex, and wakePending_ limits eventfd writes
 * to one per drained batch.
 */
#include "engine/EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "system/SystemError.h"

namespace vintrel::engine {

namespace {

// Set by Run on its own thread, so InLoopThread is true only there and only while Run is running.
thread_local const TEventLoop* tRunningLoop = nullptr;

// The eventfd's epoll data: no watcher has this address.
char wakeMarker;

// Events beyond 64 stay ready and come back in the next epoll_wait.
constexpr int kEventsPerRound = 64;

void LogLine(const TEventLoop::TLog& log, const char* prefix, const char* what) noexcept {
  if (!log) return;
  // A throwing log is swallowed so that the noexcept callers never end the process.
  try {
    log(std::string(prefix) + what);
  } catch (...) {
    // Nothing left to tell it with.
  }
}

void LogEscaped(const TEventLoop::TLog& log, const char* what) noexcept {
  LogLine(log, "Error: a request ended outside its error reply: ", what);
}

// Runs one step of the loop; an exception that escapes it is logged and the
// watcher it belongs to (if any) is abandoned.
template <typename TStep>
void RunGuarded(const TEventLoop::TLog& log, TLoopWatcher* watcher, TStep&& step) noexcept {
  try {
    step();
    return;
  } catch (const std::exception& error) {
    LogEscaped(log, error.what());
  } catch (...) {
    LogEscaped(log, "unknown exception");
  }
  // Reached only after a catch; tasks pass nullptr, so a failed task abandons nothing.
  if (watcher != nullptr) watcher->Abandon();
}

}  // namespace

TEventLoop::TEventLoop(std::chrono::milliseconds tick, TLog log)
    : tick_(tick.count() > 0 ? tick : std::chrono::milliseconds(1)),
      log_(std::move(log)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!epoll_.Valid()) throw system::SystemError("epoll_create1");
  if (!wake_.Valid()) throw system::SystemError("eventfd");
  epoll_event event{};
  // Edge-triggered: each write reports once, and RunTasks' read sets the counter back to zero.
  event.events = EPOLLIN | EPOLLET;
  event.data.ptr = &wakeMarker;
  if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, wake_.Get(), &event) != 0) throw system::SystemError("epoll_ctl");
}

TEventLoop::~TEventLoop() = default;

bool TEventLoop::InLoopThread() const noexcept { return tRunningLoop == this; }

void TEventLoop::Post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard guard(tasksMutex_);
    tasks_.push_back(std::move(task));
    // Only the first Post after a drain writes to the eventfd; later ones rely on that pending
    // write.
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) Wake();
}

void TEventLoop::Stop() noexcept {
  stopping_.store(true, std::memory_order_release);
  Wake();
}

void TEventLoop::Wake() noexcept {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then the loop is woken anyway.
  [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
}

bool TEventLoop::Watch(int fd, std::uint32_t events, TLoopWatcher& watcher) noexcept {
  return Control(EPOLL_CTL_ADD, fd, events, watcher);
}

bool TEventLoop::Rewatch(int fd, std::uint32_t events, TLoopWatcher& watcher) noexcept {
  return Control(EPOLL_CTL_MOD, fd, events, watcher);
}

bool TEventLoop::Control(int operation, int fd, std::uint32_t events, TLoopWatcher& watcher) noexcept {
  epoll_event event{};
  event.events = events;
  event.data.ptr = &watcher;
  return ::epoll_ctl(epoll_.Get(), operation, fd, &event) == 0;
}

void TEventLoop::Unwatch(int fd) noexcept {
  epoll_event ignored{};
  ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, &ignored);
}

void TEventLoop::Track(TLoopWatcher& watcher) noexcept {
  // Tracking twice is a no-op; new watchers go to the head.
  if (watcher.tracked_) return;
  watcher.tracked_ = true;
  watcher.prev_ = nullptr;
  watcher.next_ = tracked_;
  if (tracked_ != nullptr) tracked_->prev_ = &watcher;
  tracked_ = &watcher;
}

void TEventLoop::Untrack(TLoopWatcher& watcher) noexcept {
  if (!watcher.tracked_) return;
  if (watcher.prev_ != nullptr) {
    watcher.prev_->next_ = watcher.next_;
  } else {
    tracked_ = watcher.next_;
  }
  if (watcher.next_ != nullptr) watcher.next_->prev_ = watcher.prev_;
  watcher.prev_ = watcher.next_ = nullptr;
  watcher.tracked_ = false;
  // Clearing the deadline here keeps a watcher that is tracked again from getting its old
  // deadline.
  watcher.deadline_ = std::chrono::steady_clock::time_point::max();
}

void TEventLoop::SetDeadline(TLoopWatcher& watcher, std::chrono::steady_clock::duration after) noexcept {
  Track(watcher);
  // Checked only at sweeps, so it fires at the first sweep at or after it: up to about one tick
  // late.
  watcher.deadline_ = std::chrono::steady_clock::now() + after;
}

void TEventLoop::ClearDeadline(TLoopWatcher& watcher) noexcept {
  // The watcher stays tracked, so AbandonAll still reaches it.
  watcher.deadline_ = std::chrono::steady_clock::time_point::max();
}

void TEventLoop::Retire(std::shared_ptr<void> owner) {
  if (owner) retired_.push_back(std::move(owner));
}

void TEventLoop::AbandonAll() noexcept {
  // Each pass takes the head off before Abandon, so the list shrinks until empty.
  while (tracked_ != nullptr) {
    TLoopWatcher& watcher = *tracked_;
    Untrack(watcher);
    watcher.Abandon();
  }
  retired_.clear();
}

int TEventLoop::TimeoutMs(std::chrono::steady_clock::time_point now) const {
  // Nothing to sweep: sleep until an event comes.
  if (tracked_ == nullptr) return -1;
  if (now >= nextSweep_) return 0;
  // Rounded up, so that 2.3 ms left waits 3 ms and the wake-up does not land just before the sweep
  // is due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextSweep_ - now);
  return static_cast<int>(left.count());
}

void TEventLoop::Run() noexcept {
  tRunningLoop = this;
  epoll_event events[kEventsPerRound];
  nextSweep_ = std::chrono::steady_clock::now() + tick_;
  while (!stopping_.load(std::memory_order_acquire)) {
    // With nothing tracked the wait has no timeout; nextSweep_ may then be long past, so the first
    // tracked watcher gets a timeout of 0 and an immediate sweep.
    const int count = ::epoll_wait(epoll_.Get(), events, kEventsPerRound, TimeoutMs(std::chrono::steady_clock::now()));
    if (count < 0) {
      if (errno != EINTR) LogLine(log_, "Error: epoll_wait failed: ", system::ErrnoMessage().c_str());
      // Skips the sweep and the retired drop, and tests stopping_ again.
      continue;
    }
    bool woken = false;
    for (int i = 0; i < count; ++i) {
      if (events[i].data.ptr == &wakeMarker) {
        woken = true;
        continue;
      }
      auto* watcher = static_cast<TLoopWatcher*>(events[i].data.ptr);
      const std::uint32_t ready = events[i].events;
      RunGuarded(log_, watcher, [watcher, ready] { watcher->OnEvents(ready); });
    }
    // Tasks run only after every event of the round has been handed out.
    if (woken) RunTasks();
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextSweep_) {
      Sweep(now);
      // Counted from now, not from the last nextSweep_, so a late sweep does not bring the next
      // one closer.
      nextSweep_ = now + tick_;
    }
    // Owners retired during events, tasks or the sweep are released only here, once the round is
    // done.
    retired_.clear();
  }
  tRunningLoop = nullptr;
}

void TEventLoop::RunTasks() {
  std::uint64_t ignored = 0;
  // The read empties the counter; the eventfd is non-blocking, so an empty counter does not block.
  [[maybe_unused]] const ssize_t read = ::read(wake_.Get(), &ignored, sizeof ignored);
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard guard(tasksMutex_);
    // Tasks run without the mutex held; one posted meanwhile finds wakePending_ false, writes the
    // eventfd again and runs next round.
    tasks.swap(tasks_);
    wakePending_ = false;
  }
  for (auto& task : tasks) RunGuarded(log_, nullptr, task);
}

void TEventLoop::Sweep(std::chrono::steady_clock::time_point now) {
  for (TLoopWatcher* watcher = tracked_; watcher != nullptr;) {
    // The watcher may untrack itself.
    TLoopWatcher* next = watcher->next_;
    if (watcher->deadline_ <= now) {
      // Cleared before OnDeadline, so it fires once unless the watcher sets a new deadline; the
      // watcher stays tracked.
      ClearDeadline(*watcher);
      RunGuarded(log_, watcher, [watcher] { watcher->OnDeadline(); });
    }
    watcher = next;
  }
}

}  // namespace vintrel::engine
