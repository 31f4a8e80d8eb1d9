#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace vintrel::web {

// Errors that get a reply other than the plain "Application Error" page.
// Any other std::exception becomes that page with its what() as message.

// A request's status other than 500, shown in the error page layout
// (for example 403 "Login required."); a 429 or 503 may tell the client
// when to try again (the reply's Retry-After header, in whole seconds).
class EHttpStatusError : public std::runtime_error {
 public:
  EHttpStatusError(int status, const std::string& message, std::optional<std::chrono::seconds> retryAfter = {})
      : std::runtime_error(message), status_(status), retryAfter_(retryAfter) {}
  int Status() const { return status_; }
  std::optional<std::chrono::seconds> RetryAfter() const { return retryAfter_; }

 private:
  int status_;
  std::optional<std::chrono::seconds> retryAfter_;
};

}  // namespace vintrel::web
