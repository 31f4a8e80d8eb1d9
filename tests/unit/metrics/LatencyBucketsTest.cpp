/*
 * Tests LatencyBucketOf, which maps a duration to a histogram bucket whose upper bound is
 * inclusive, and LatencyQuantile, which finds the bucket a quantile falls in and interpolates
 * inside it.
 */
#include "metrics/LatencyBuckets.h"

#include <gtest/gtest.h>

namespace vintrel::metrics {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(LatencyBuckets, ABoundBelongsToItsOwnBucket) {
  const struct {
    nanoseconds duration;
    std::size_t bucket;
  } cases[] = {
      {nanoseconds{0}, 0},
      {microseconds{100}, 0},
      {microseconds{100} + nanoseconds{1}, 1},
      {milliseconds{1}, 3},
      {milliseconds{7}, 6},
      {seconds{10}, 15},
      {seconds{10} + nanoseconds{1}, 16},
      {std::chrono::hours{1}, 16},
  };
  for (const auto& c : cases) EXPECT_EQ(LatencyBucketOf(c.duration), c.bucket) << c.duration.count() << " ns";
}

TEST(LatencyBuckets, QuantileInterpolatesInsideItsBucket) {
  std::array<std::uint64_t, kLatencyBuckets> counts{};
  // No counts at all give zero.
  EXPECT_EQ(LatencyQuantile(counts, 0.99), nanoseconds{0});

  counts[0] = 50;  // <= 100 µs
  counts[1] = 50;  // 100-250 µs
  // The 50th of 100 ends bucket 0 exactly, giving its bound of 100 µs.
  EXPECT_EQ(LatencyQuantile(counts, 0.5), microseconds{100});
  // The 90th of 100 is 40 into bucket 1's 50: 100 + 0.8 × 150 = 220 µs.
  EXPECT_NEAR(LatencyQuantile(counts, 0.9).count(), nanoseconds{microseconds{220}}.count(), 1);
  EXPECT_EQ(LatencyQuantile(counts, 1.0), microseconds{250});

  counts[kLatencyBuckets - 1] = 900;  // beyond 10 s
  // The 990th of 1000 falls in the open-ended bucket, which reports its lower bound, 10 s.
  EXPECT_EQ(LatencyQuantile(counts, 0.99), seconds{10});
}

}  // namespace
}  // namespace vintrel::metrics
