#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

namespace vintrel::engine {

// The memory of the reply bodies that connections hold until they are
// written in full, across the whole process. A client that never reads its
// reply holds it until the write deadline: without a bound, a few dozen
// such clients asking for the whole product table hold hundreds of
// megabytes. Every body is counted; a large one (at least `largeBytes`) is
// refused while the bodies held already take up the whole budget, so what
// is held stays below the budget plus the large replies admitted at once.
// Small replies are always admitted: refusing them would save nothing.
// Thread safety: any thread.
class TReplyBudget {
 public:
  // A body's share of the budget, given back when destroyed or reset.
  class TLease {
   public:
    TLease() = default;
    ~TLease() { Reset(); }
    TLease(TLease&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.owner_ = nullptr; }
    TLease& operator=(TLease&& other) noexcept;
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;

    void Reset() noexcept;

   private:
    friend class TReplyBudget;
    TLease(TReplyBudget& owner, std::size_t bytes) : owner_(&owner), bytes_(bytes) {}
    TReplyBudget* owner_ = nullptr;
    std::size_t bytes_ = 0;
  };

  TReplyBudget(std::size_t limitBytes, std::size_t largeBytes) : limit_(limitBytes), large_(largeBytes) {}

  // Counts a body of `bytes`, or nullopt when it is large and the budget is
  // spent.
  std::optional<TLease> Take(std::size_t bytes);
  std::size_t HeldBytes() const { return held_.load(std::memory_order_relaxed); }

 private:
  const std::size_t limit_;
  const std::size_t large_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace vintrel::engine
