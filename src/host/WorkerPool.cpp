#include "host/WorkerPool.h"

#include <exception>
#include <utility>

#include "system/ThreadPriority.h"

namespace vintrel::host {

TWorkerPool::TWorkerPool(int threads, int niceIncrement, TLog logError)
    : running_(threads), logError_(std::move(logError)) {
  threads_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this, niceIncrement] { Run(niceIncrement); });
}

TWorkerPool::~TWorkerPool() { Stop(); }

bool TWorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard guard(mutex_);
    // A thread leaves only when it finds the queue empty under this lock, so
    // a task taken while one is left is always run.
    if (running_ == 0) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void TWorkerPool::Stop() noexcept {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void TWorkerPool::LogFailure(const char* what) const noexcept {
  if (!logError_) return;
  try {
    logError_(std::string("a worker task failed: ") + what);
  } catch (...) {
    // Out of memory: the line is lost, the worker goes on.
  }
}

void TWorkerPool::Run(int niceIncrement) {
  system::LowerThisThreadPriority(niceIncrement);
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // While stopping, the queue is still drained: a queued request may be
      // the one that releases its session to the next.
      if (tasks_.empty()) {
        --running_;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& error) {
      // Tasks handle their own errors; a stray one must not end the worker.
      LogFailure(error.what());
    } catch (...) {
      LogFailure("unknown exception");
    }
  }
}

}  // namespace vintrel::host
