#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sessionstore/SessionStore.h"

namespace vintrel::sessionstore {

// The thread's full name is "IW Session Timeout Thread"; the OS allows 15
// characters, so it shows as this short form.
inline constexpr const char* kSessionTimeoutThreadOsName = "IW Session TO";

// Ends idle sessions: a pass over the store every interval, at lower
// priority than the request threads.
// Thread safety: construct and destroy on one thread; Stop may be called from
// that thread. The destructor stops and joins the thread.
class TSessionTimeoutThread {
 public:
  TSessionTimeoutThread(TSessionStore& store, std::chrono::milliseconds interval);
  ~TSessionTimeoutThread();
  TSessionTimeoutThread(const TSessionTimeoutThread&) = delete;
  TSessionTimeoutThread& operator=(const TSessionTimeoutThread&) = delete;

  void Stop() noexcept;

 private:
  void Run();

  TSessionStore& store_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vintrel::sessionstore
