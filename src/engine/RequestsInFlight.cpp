/*
 * Counts requests in flight under one mutex. Enter increments the count and returns a TMark, whose
 * reset or destruction calls Leave. WaitUntilNone sleeps on none_ until Leave brings the count to
 * zero.
 */
#include "engine/RequestsInFlight.h"

namespace vintrel::engine {

TRequestsInFlight::TMark& TRequestsInFlight::TMark::operator=(TMark&& other) noexcept {
  if (this != &other) {
    Reset();
    owner_ = other.owner_;
    // Clearing the source keeps the moved-from mark from leaving a second time.
    other.owner_ = nullptr;
  }
  return *this;
}

void TRequestsInFlight::TMark::Reset() noexcept {
  if (owner_ != nullptr) owner_->Leave();
  owner_ = nullptr;
}

TRequestsInFlight::TMark TRequestsInFlight::Enter() {
  std::lock_guard guard(mutex_);
  ++count_;
  return TMark(*this);
}

std::size_t TRequestsInFlight::Count() const {
  std::lock_guard guard(mutex_);
  return count_;
}

bool TRequestsInFlight::WaitUntilNone(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return none_.wait_until(lock, deadline, [this] { return count_ == 0; });
}

void TRequestsInFlight::Leave() noexcept {
  bool none = false;
  {
    std::lock_guard guard(mutex_);
    none = --count_ == 0;
  }
  // Waiters recheck count_ under the mutex, so notifying after it is released is enough.
  if (none) none_.notify_all();
}

}  // namespace vintrel::engine
