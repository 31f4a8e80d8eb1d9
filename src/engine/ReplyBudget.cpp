#include "engine/ReplyBudget.h"

namespace vintrel::engine {

TReplyBudget::TLease& TReplyBudget::TLease::operator=(TLease&& other) noexcept {
  if (this != &other) {
    Reset();
    owner_ = other.owner_;
    bytes_ = other.bytes_;
    other.owner_ = nullptr;
  }
  return *this;
}

void TReplyBudget::TLease::Reset() noexcept {
  if (owner_ == nullptr) return;
  owner_->held_.fetch_sub(bytes_, std::memory_order_relaxed);
  owner_ = nullptr;
}

std::optional<TReplyBudget::TLease> TReplyBudget::Take(std::size_t bytes) {
  // Two large replies admitted at the same moment may both pass: the budget
  // is overrun by at most the replies being admitted at once, which the
  // threads that build them bound.
  if (bytes >= large_ && held_.load(std::memory_order_relaxed) >= limit_) return std::nullopt;
  held_.fetch_add(bytes, std::memory_order_relaxed);
  return TLease(*this, bytes);
}

}  // namespace vintrel::engine
