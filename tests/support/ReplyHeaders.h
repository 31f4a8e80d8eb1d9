#pragma once

#include <string>
#include <string_view>

#include "web/HttpReply.h"

namespace vintrel::testing {

// The value of the reply's first header line named exactly `name`, or "".
inline std::string HeaderOf(const web::THttpReply& reply, std::string_view name) {
  for (const auto& [key, value] : reply.Headers) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace vintrel::testing
