/*
 * Keeps many counters as one relaxed atomic cell per shard, with each shard on whole 64-byte
 * lines; a thread is dealt one shard for life, and Sum adds a counter's cells over every shard.
 */
#include "metrics/CounterShards.h"

namespace vintrel::metrics {

namespace {

std::atomic<std::size_t> nextShard{0};

}  // namespace

TCounterShards::TCounterShards(std::size_t counters)
    : counters_(counters),
      linesPerShard_((counters + kCellsPerLine - 1) / kCellsPerLine),
      lines_(kShards * linesPerShard_) {
  static_assert(sizeof(TLine) == 64);
}

std::size_t TCounterShards::ThisThreadShard() noexcept {
  // Dealt once per thread, in turn; the 33rd thread wraps back to shard 0.
  thread_local const std::size_t shard = nextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
  return shard;
}

std::int64_t TCounterShards::Sum(std::size_t counter) const noexcept {
  std::uint64_t sum = 0;
  for (std::size_t shard = 0; shard < kShards; ++shard) sum += Cell(shard, counter).load(std::memory_order_relaxed);
  return static_cast<std::int64_t>(sum);
}

}  // namespace vintrel::metrics
