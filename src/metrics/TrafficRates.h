#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "metrics/ServerMetrics.h"

namespace vintrel::metrics {

// The traffic figures a person at the server window reads (the sessions it
// reads from the store).
struct TTrafficSummary {
  double RequestsPerSecond = 0;     // over the last whole interval
  std::chrono::nanoseconds P99{0};  // of the requests in that interval; 0 without any
  std::uint64_t ServerErrors = 0;   // answered 5xx since the start
};

// Turns the server's running totals (TServerMetrics::Figures) into rates
// over an interval: the rate and p99 change once per interval, so that the
// window does not flicker with every redraw.
// Thread safety: one caller (the window's thread).
class TTrafficRates {
 public:
  explicit TTrafficRates(std::chrono::steady_clock::duration interval = std::chrono::seconds(1))
      : interval_(interval) {}

  // Takes the totals read at `now` and returns the summary to show.
  TTrafficSummary Update(const TFigures& figures, std::chrono::steady_clock::time_point now);

 private:
  struct TSample {
    TFigures figures;
    std::chrono::steady_clock::time_point at;
  };

  std::chrono::steady_clock::duration interval_;
  std::optional<TSample> last_;
  TTrafficSummary summary_;
};

}  // namespace vintrel::metrics
