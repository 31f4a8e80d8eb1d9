#include "web/Application.h"

namespace vintrel::web {

TIWApplication::~TIWApplication() { FreeData(); }

void TIWApplication::FreeData() noexcept {
  try {
    data_.reset();
  } catch (...) {
    // An error while freeing the data module is ignored: the session ends anyway.
  }
}

bool TIWApplication::TryLock() {
  std::lock_guard guard(lockState_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

TIWApplication::TLockResult TIWApplication::LockOrQueue(TContinuation resume, std::size_t maxQueued) {
  std::lock_guard guard(lockState_);
  if (!locked_) {
    locked_ = true;
    return TLockResult::Acquired;
  }
  if (waiting_.size() >= maxQueued) return TLockResult::QueueFull;
  waiting_.push_back(std::move(resume));
  return TLockResult::Queued;
}

TIWApplication::TContinuation TIWApplication::Unlock() {
  std::lock_guard guard(lockState_);
  if (waiting_.empty()) {
    locked_ = false;
    return {};
  }
  TContinuation next = std::move(waiting_.front());
  waiting_.pop_front();
  return next;  // the lock stays taken, now on behalf of `next`
}

std::size_t TIWApplication::QueuedCount() const {
  std::lock_guard guard(lockState_);
  return waiting_.size();
}

void TIWApplication::DropQueued() {
  std::deque<TContinuation> dropped;
  {
    std::lock_guard guard(lockState_);
    dropped.swap(waiting_);
  }
  // Destroyed outside the lock: a continuation may own the last reference to
  // its connection.
}

bool TIWApplication::Ended() const {
  std::lock_guard guard(lockState_);
  return ended_;
}

void TIWApplication::MarkEnded() {
  std::lock_guard guard(lockState_);
  ended_ = true;
}

}  // namespace vintrel::web
