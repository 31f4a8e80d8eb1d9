/*
 * Keeps the last sample's totals and, once an interval has passed, turns the differences since
 * then into a request rate and p99; earlier calls return the previous summary, with only
 * ServerErrors refreshed.
 */
#include "metrics/TrafficRates.h"

namespace vintrel::metrics {

TTrafficSummary TTrafficRates::Update(const TFigures& figures, std::chrono::steady_clock::time_point now) {
  summary_.ServerErrors = figures.ServerErrors;
  if (!last_) {
    last_ = TSample{figures, now};
    return summary_;
  }
  const auto elapsed = now - last_->at;
  if (elapsed < interval_) return summary_;
  std::array<std::uint64_t, kLatencyBuckets> latency{};
  for (std::size_t bucket = 0; bucket < kLatencyBuckets; ++bucket) {
    latency[bucket] = figures.Latency[bucket] - last_->figures.Latency[bucket];
  }
  // E.g. 500 more requests over 1.25 s give 400 per second.
  summary_.RequestsPerSecond = static_cast<double>(figures.Requests - last_->figures.Requests) /
                               std::chrono::duration<double>(elapsed).count();
  summary_.P99 = LatencyQuantile(latency, 0.99);
  last_ = TSample{figures, now};
  return summary_;
}

}  // namespace vintrel::metrics
