#include "dispatch/RateLimitedLog.h"

#include <utility>

namespace vintrel::dispatch {

TRateLimitedLog::TRateLimitedLog(TSink sink, web::TClock clock, std::size_t maxLines, std::chrono::seconds interval)
    : sink_(std::move(sink)), clock_(std::move(clock)), maxLines_(maxLines), interval_(interval) {}

void TRateLimitedLog::Write(const std::string& line) noexcept {
  if (!sink_) return;
  try {
    std::size_t reportDropped = 0;
    {
      const auto now = clock_();
      std::lock_guard lock(mutex_);
      // A clock set back ends the interval too.
      if (now >= intervalStart_ + interval_ || now < intervalStart_) {
        reportDropped = std::exchange(dropped_, 0);
        written_ = 0;
        intervalStart_ = now;
      }
      if (written_ >= maxLines_) {
        ++dropped_;
        return;
      }
      ++written_;
    }
    if (reportDropped != 0) {
      sink_(std::to_string(reportDropped) + " more errors were not logged (at most " + std::to_string(maxLines_) +
            " are logged in " + std::to_string(interval_.count()) + " s)");
    }
    sink_(line);
  } catch (...) {
    // The line is lost; the request or task that reported it goes on.
  }
}

}  // namespace vintrel::dispatch
