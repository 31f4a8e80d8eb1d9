#include <gtest/gtest.h>

#include <chrono>

#include "metrics/TrafficRates.h"

namespace vintrel::metrics {
namespace {

using namespace std::chrono_literals;

// Totals after `requests` more requests of 1 ms (their bucket: 1 ms) and
// `slow` of 1 s on top of `before`.
TFigures After(const TFigures& before, std::uint64_t requests, std::uint64_t slow = 0, std::uint64_t errors = 0) {
  TFigures figures = before;
  figures.Requests += requests + slow;
  figures.ServerErrors += errors;
  figures.Latency[LatencyBucketOf(1ms)] += requests;
  figures.Latency[LatencyBucketOf(1s)] += slow;
  return figures;
}

TEST(TrafficRates, RateAndP99AreOfTheLastWholeIntervalErrorsOfNow) {
  TTrafficRates rates(1s);
  const auto start = std::chrono::steady_clock::time_point{} + 100s;
  TFigures figures;

  // The first reading is the baseline: nothing to compare it with yet.
  TTrafficSummary shown = rates.Update(figures, start);
  EXPECT_EQ(shown.RequestsPerSecond, 0);

  // 2 s with 197 fast requests and 3 slow ones: the slowest 1% are 1 s.
  figures = After(figures, 197, 3, 1);
  shown = rates.Update(figures, start + 2s);
  EXPECT_DOUBLE_EQ(shown.RequestsPerSecond, 100);
  EXPECT_GT(shown.P99, 500ms);
  EXPECT_LE(shown.P99, 1s);
  EXPECT_EQ(shown.ServerErrors, 1u);

  // Within the next interval the rate stays; errors follow at once.
  figures = After(figures, 1000, 0, 2);
  shown = rates.Update(figures, start + 2500ms);
  EXPECT_DOUBLE_EQ(shown.RequestsPerSecond, 100);
  EXPECT_EQ(shown.ServerErrors, 3u);

  // The interval that took them in shows only its own, fast, requests.
  shown = rates.Update(figures, start + 3s);
  EXPECT_DOUBLE_EQ(shown.RequestsPerSecond, 1000);
  EXPECT_LE(shown.P99, 1ms);

  // A quiet interval: no rate and no latency.
  shown = rates.Update(figures, start + 4s);
  EXPECT_EQ(shown.RequestsPerSecond, 0);
  EXPECT_EQ(shown.P99, 0ns);
}

}  // namespace
}  // namespace vintrel::metrics
