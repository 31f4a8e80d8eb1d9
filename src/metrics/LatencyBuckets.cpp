/*
 * Maps a duration to its histogram bucket by binary search over the bounds. It also turns
 * per-bucket counts back into a quantile by walking the buckets until the wanted rank is reached,
 * then interpolating linearly inside that bucket.
 */
#include "metrics/LatencyBuckets.h"

#include <algorithm>
#include <numeric>

namespace vintrel::metrics {

std::size_t LatencyBucketOf(std::chrono::nanoseconds duration) noexcept {
  // lower_bound stops at the first bound not below the duration, so exactly 1 ms lands in the 1 ms
  // bucket (index 3), and anything past 10 s gives 16, the +Inf bucket.
  return static_cast<std::size_t>(std::lower_bound(kLatencyBounds.begin(), kLatencyBounds.end(), duration) -
                                  kLatencyBounds.begin());
}

std::chrono::nanoseconds LatencyQuantile(const std::array<std::uint64_t, kLatencyBuckets>& counts,
                                         double quantile) noexcept {
  const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
  if (total == 0) return std::chrono::nanoseconds{0};
  const double rank = std::clamp(quantile, 0.0, 1.0) * static_cast<double>(total);
  std::uint64_t below = 0;
  for (std::size_t bucket = 0; bucket < kLatencyBounds.size(); ++bucket) {
    // Suppose 4 requests all fall in bucket 1 and the quantile is 0.5. The rank is then 2, and
    // bucket 1 (100 to 250 µs) reaches it with inside 0.5, which gives 175 µs. Requiring a nonzero
    // count keeps a rank of 0 from stopping at an empty leading bucket.
    if (static_cast<double>(below + counts[bucket]) >= rank && counts[bucket] > 0) {
      const double lower = bucket == 0 ? 0.0 : static_cast<double>(kLatencyBounds[bucket - 1].count());
      const double upper = static_cast<double>(kLatencyBounds[bucket].count());
      const double inside = (rank - static_cast<double>(below)) / static_cast<double>(counts[bucket]);
      return std::chrono::nanoseconds{static_cast<std::int64_t>(lower + (upper - lower) * inside)};
    }
    below += counts[bucket];
  }
  // Reached only when the rank lies in the +Inf bucket, which the loop does not visit.
  return kLatencyBounds.back();
}

}  // namespace vintrel::metrics
