#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vintrel::web {

// The time source of the session store and the sign-in brake; tests inject
// their own so that timeouts never need real minutes to pass.
using TClock = std::function<std::chrono::system_clock::time_point()>;

inline TClock SystemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

// Whole seconds since the epoch: session times are kept to the second.
inline std::int64_t WholeSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace vintrel::web
