#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "web/Clock.h"

namespace vintrel::dispatch {

// Passes at most maxLines lines per interval on to a log, so that a flood
// of errors cannot fill the disk. The lines beyond are counted, not
// written; the first line written after them is preceded by one that says
// how many were left out. An interval starts with the first line that
// comes after the last one ended.
// Thread safety: Write from any thread; the sink is called outside the
// limiter's lock, possibly from several threads at once.
class TRateLimitedLog {
 public:
  using TSink = std::function<void(const std::string&)>;
  static constexpr std::size_t kDefaultMaxLines = 20;
  static constexpr std::chrono::seconds kDefaultInterval{60};

  TRateLimitedLog(TSink sink, web::TClock clock, std::size_t maxLines = kDefaultMaxLines,
                  std::chrono::seconds interval = kDefaultInterval);

  // A failing sink (out of memory, say) loses the line, never the caller.
  void Write(const std::string& line) noexcept;

 private:
  const TSink sink_;
  const web::TClock clock_;
  const std::size_t maxLines_;
  const std::chrono::seconds interval_;

  std::mutex mutex_;
  std::chrono::system_clock::time_point intervalStart_{};
  std::size_t written_ = 0;  // in the current interval
  std::size_t dropped_ = 0;  // not yet reported
};

}  // namespace vintrel::dispatch
