#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/QueryFields.h"

namespace vintrel::web {

// One parsed HTTP request as the dispatcher and the handlers see it.
// Handlers read QueryFields only; the rest is for the framework.
class THttpRequest {
 public:
  std::string Method;                                        // as sent
  std::string Target;                                        // request target, undecoded
  std::string Path;                                          // decoded, normalised path
  std::vector<std::pair<std::string, std::string>> Headers;  // in arrival order
  std::string Body;
  std::string RemoteAddress;

  // First header of that name (ASCII case-insensitive), or "".
  std::string Header(std::string_view name) const;

  TQueryFields& QueryFields() { return queryFields_; }
  const TQueryFields& QueryFields() const { return queryFields_; }

 private:
  TQueryFields queryFields_;
};

}  // namespace vintrel::web
