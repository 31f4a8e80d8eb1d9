/*
 * Wakes every interval to run one store pass until Stop sets stopping_ and notifies; Stop then
 * joins the thread.
 */
#include "sessionstore/SessionTimeoutThread.h"

#include <pthread.h>

#include "system/ThreadPriority.h"
#include "web/Limits.h"

namespace vintrel::sessionstore {

// thread_ is declared last, so every member Run uses is constructed before it starts.
TSessionTimeoutThread::TSessionTimeoutThread(TSessionStore& store, std::chrono::milliseconds interval)
    : store_(store), interval_(interval), thread_([this] { Run(); }) {}

TSessionTimeoutThread::~TSessionTimeoutThread() { Stop(); }

void TSessionTimeoutThread::Stop() noexcept {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TSessionTimeoutThread::Run() {
  pthread_setname_np(pthread_self(), kSessionTimeoutThreadOsName);
  system::LowerThisThreadPriority(web::kSessionTimeoutThreadNice);
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
    // The pass runs without mutex_, so Stop can set the flag meanwhile instead of waiting for the
    // pass.
    lock.unlock();
    try {
      store_.EndTimedOutSessions();
    } catch (...) {
      // A failed pass is retried on the next one; the thread must not die.
    }
    lock.lock();
  }
}

}  // namespace vintrel::sessionstore
