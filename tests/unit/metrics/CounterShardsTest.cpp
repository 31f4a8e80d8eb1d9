#include "metrics/CounterShards.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vintrel::metrics {
namespace {

TEST(CounterShards, AddsFromManyThreadsSumExactly) {
  // More threads than shards, so some share one: a shared shard must not
  // lose an add either.
  constexpr std::size_t kThreads = TCounterShards::kShards + 8;
  constexpr int kAdds = 2000;
  TCounterShards counters(11);  // more than one cache line per shard
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&counters] {
      for (int i = 0; i < kAdds; ++i) {
        counters.Add(0);
        counters.Add(10, 3);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counters.Sum(0), static_cast<std::int64_t>(kThreads * kAdds));
  EXPECT_EQ(counters.Sum(10), static_cast<std::int64_t>(kThreads * kAdds * 3));
  EXPECT_EQ(counters.Sum(5), 0);
}

TEST(CounterShards, AGaugeRaisedOnOneThreadAndLoweredOnAnotherSumsToItsValue) {
  TCounterShards gauge(1);
  std::thread([&gauge] { for (int i = 0; i < 5; ++i) gauge.Add(0, 1); }).join();
  std::thread([&gauge] { for (int i = 0; i < 3; ++i) gauge.Add(0, -1); }).join();
  EXPECT_EQ(gauge.Sum(0), 2);
  std::thread([&gauge] { gauge.Add(0, -2); }).join();
  EXPECT_EQ(gauge.Sum(0), 0);
}

}  // namespace
}  // namespace vintrel::metrics
