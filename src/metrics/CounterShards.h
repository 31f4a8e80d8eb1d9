#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintrel::metrics {

// A block of counters that many threads add to without meeting: each
// thread adds to its own shard (its own cache lines) with a relaxed atomic,
// and a reader sums the shards. A thread keeps the shard it was dealt on its
// first add for its whole life, for every block; threads are dealt shards
// in turn, so the I/O threads, which start first, get one each. More
// threads than shards share some, which costs speed, never a count.
// A counter may also go down (a gauge such as the connections open, whose
// + and - come from different threads): the sum wraps back into range.
// Thread safety: Add from any thread; Sum from any thread, at any time (it
// sees each shard's adds in their order, not a single instant of all).
class TCounterShards {
 public:
  static constexpr std::size_t kShards = 32;

  explicit TCounterShards(std::size_t counters);

  void Add(std::size_t counter, std::int64_t amount = 1) noexcept {
    Cell(ThisThreadShard(), counter).fetch_add(static_cast<std::uint64_t>(amount), std::memory_order_relaxed);
  }
  std::int64_t Sum(std::size_t counter) const noexcept;
  std::size_t Size() const noexcept { return counters_; }

 private:
  static constexpr std::size_t kCellsPerLine = 8;
  // A shard's cells start on a cache line of their own.
  struct alignas(64) TLine {
    std::atomic<std::uint64_t> Cells[kCellsPerLine] = {};
  };

  static std::size_t ThisThreadShard() noexcept;
  std::atomic<std::uint64_t>& Cell(std::size_t shard, std::size_t counter) noexcept {
    return lines_[shard * linesPerShard_ + counter / kCellsPerLine].Cells[counter % kCellsPerLine];
  }
  const std::atomic<std::uint64_t>& Cell(std::size_t shard, std::size_t counter) const noexcept {
    return lines_[shard * linesPerShard_ + counter / kCellsPerLine].Cells[counter % kCellsPerLine];
  }

  std::size_t counters_;
  std::size_t linesPerShard_;
  std::vector<TLine> lines_;
};

}  // namespace vintrel::metrics
