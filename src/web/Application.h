#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "web/UserSessionBase.h"

namespace vintrel::web {

// One browser session.
// Thread safety: the lock methods (TryLock, LockOrQueue, Unlock, Ended,
// MarkEnded) may be called from any thread. Everything else (Data, the
// timeout, the last access, the window size) belongs to whoever holds the
// session's lock: the request running in it, or the timeout thread.
class TIWApplication {
 public:
  explicit TIWApplication(std::string sessionId) : sessionId_(std::move(sessionId)) {}
  ~TIWApplication();
  TIWApplication(const TIWApplication&) = delete;
  TIWApplication& operator=(const TIWApplication&) = delete;

  const std::string& SessionId() const { return sessionId_; }
  int TrackId() const { return 1; }

  TIWUserSessionBase* Data() const { return data_.get(); }
  void SetData(std::unique_ptr<TIWUserSessionBase> data) { data_ = std::move(data); }
  // Frees the data module; errors while freeing are ignored.
  void FreeData() noexcept;

  int WindowWidth = 0;
  int WindowHeight = 0;
  int TimeoutMinutes = 1;         // 1 while new (see TSessionStore::Establish), then the server's SessionTimeout
  std::int64_t LastAccess = 0;    // whole seconds since the epoch

  // The session lock. A request that finds the session busy does not wait on
  // a thread: its continuation is queued here and, when the holder unlocks,
  // the lock passes straight to it (first in, first out).
  using TContinuation = std::function<void()>;
  enum class TLockResult { Acquired, Queued, QueueFull };

  bool TryLock();
  TLockResult LockOrQueue(TContinuation resume, std::size_t maxQueued);
  // Releases the lock, or hands it to the first queued request and returns
  // its continuation, which the caller must run (post) to continue it.
  TContinuation Unlock();
  std::size_t QueuedCount() const;
  // Drops every queued continuation (server shutdown).
  void DropQueued();

  // Set once the session has been removed from the live sessions; a request
  // that was queued on it must not run in it.
  bool Ended() const;
  void MarkEnded();

 private:
  std::string sessionId_;
  std::unique_ptr<TIWUserSessionBase> data_;

  mutable std::mutex lockState_;
  bool locked_ = false;
  bool ended_ = false;
  std::deque<TContinuation> waiting_;
};

}  // namespace vintrel::web
