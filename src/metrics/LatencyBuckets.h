#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vintrel::metrics {

// The upper bounds of the request-latency histogram's buckets, from 100 µs
// (a ping, a cached file) to 10 s (a whole-table page on a busy machine),
// 1-2.5-5 in each decade. A last bucket (+Inf) takes the rest.
inline constexpr std::array<std::chrono::nanoseconds, 16> kLatencyBounds{
    std::chrono::microseconds{100}, std::chrono::microseconds{250}, std::chrono::microseconds{500},
    std::chrono::milliseconds{1},   std::chrono::microseconds{2500}, std::chrono::milliseconds{5},
    std::chrono::milliseconds{10},  std::chrono::milliseconds{25},   std::chrono::milliseconds{50},
    std::chrono::milliseconds{100}, std::chrono::milliseconds{250},  std::chrono::milliseconds{500},
    std::chrono::seconds{1},        std::chrono::milliseconds{2500}, std::chrono::seconds{5},
    std::chrono::seconds{10}};
inline constexpr std::size_t kLatencyBuckets = kLatencyBounds.size() + 1;

// The bucket a duration falls in: the first whose bound it does not pass
// (a bound is inclusive, as Prometheus' "le" says); kLatencyBounds.size()
// for the +Inf bucket.
std::size_t LatencyBucketOf(std::chrono::nanoseconds duration) noexcept;

// The duration below which the fraction `quantile` of the counted requests
// fall, read from per-bucket counts (not cumulative) by linear
// interpolation inside the bucket, as Prometheus' histogram_quantile does;
// the last finite bound when it falls in +Inf; zero when nothing was counted.
std::chrono::nanoseconds LatencyQuantile(const std::array<std::uint64_t, kLatencyBuckets>& counts,
                                         double quantile) noexcept;

}  // namespace vintrel::metrics
