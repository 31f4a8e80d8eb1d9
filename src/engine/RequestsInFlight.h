#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vintrel::engine {

// Counts the requests that have been read and whose reply has not yet been
// sent in full, so that the server, stopping, can let them finish before it
// stops its threads.
// Thread safety: any thread.
class TRequestsInFlight {
 public:
  // Held for one request in flight; released when destroyed or reset.
  class TMark {
   public:
    TMark() = default;
    explicit TMark(TRequestsInFlight& owner) : owner_(&owner) {}
    ~TMark() { Reset(); }
    TMark(TMark&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    TMark& operator=(TMark&& other) noexcept;
    TMark(const TMark&) = delete;
    TMark& operator=(const TMark&) = delete;

    void Reset() noexcept;

   private:
    TRequestsInFlight* owner_ = nullptr;
  };

  TMark Enter();
  std::size_t Count() const;
  // Waits until no request is in flight or the deadline has passed; true
  // when none is left.
  bool WaitUntilNone(std::chrono::steady_clock::time_point deadline);

 private:
  void Leave() noexcept;

  mutable std::mutex mutex_;
  std::condition_variable none_;
  std::size_t count_ = 0;
};

}  // namespace vintrel::engine
