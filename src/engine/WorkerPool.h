#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vintrel::web {

// A fixed set of threads that run posted tasks in order of arrival: requests
// that waited for their busy session continue here once its lock is handed
// to them, so no thread is created per request and none waits for a lock.
// Thread safety: Post from any thread; Stop from one thread (not a worker).
class TWorkerPool {
 public:
  // niceIncrement > 0 lowers the threads' scheduling priority (Linux nice
  // value per thread), for work that must not slow the other threads down.
  explicit TWorkerPool(int threads, int niceIncrement = 0);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // False (and the task is dropped) once the pool has stopped.
  bool Post(std::function<void()> task);

  // Stops taking new work, runs what is queued, joins the threads.
  void Stop() noexcept;

 private:
  void Run(int niceIncrement);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vintrel::web
