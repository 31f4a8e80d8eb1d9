#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vintrel::host {

// A fixed set of threads that run posted tasks in order of arrival: requests
// that waited for their busy session continue here once its lock is handed
// to them, so no thread is created per request and none waits for a lock.
// Thread safety: Post from any thread; Stop from one thread (not a worker).
class TWorkerPool {
 public:
  using TLog = std::function<void(const std::string&)>;

  // niceIncrement > 0 lowers the threads' scheduling priority (Linux nice
  // value per thread), for work that must not slow the other threads down.
  // logError gets a line for every task that fails with an exception (the
  // worker goes on with the next task).
  explicit TWorkerPool(int threads, int niceIncrement = 0, TLog logError = {});
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // True when a thread will run the task. While the pool stops, tasks are
  // still taken as long as a thread is left to run them (a queued task may
  // post the next one); false once every thread has left: the caller then
  // still owns what the task would have done.
  bool Post(std::function<void()> task);

  // Runs what is queued, then joins the threads; from the moment the last
  // thread leaves, Post refuses.
  void Stop() noexcept;

 private:
  void Run(int niceIncrement);
  void LogFailure(const char* what) const noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  int running_ = 0;  // threads that have not left Run
  std::vector<std::thread> threads_;
  const TLog logError_;
};

}  // namespace vintrel::host
