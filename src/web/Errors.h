#pragma once

#include <stdexcept>
#include <string>

namespace vintrel::web {

// Errors that get a reply other than the plain "Application Error" page.
// Any other std::exception becomes that page with its what() as message.

// A request's status other than 500, shown in the error page layout
// (for example 403 "Login required.").
class EHttpStatusError : public std::runtime_error {
 public:
  EHttpStatusError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

}  // namespace vintrel::web
