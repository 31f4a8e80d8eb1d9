#pragma once

#include <string>

namespace vintrel::sessionstore {

inline constexpr std::size_t kSessionIdLength = 22;

// A fresh random session id: 22 characters drawn uniformly from the letters,
// the digits, "~" and "-" (libsodium's CSPRNG).
// Thread safety: any thread.
std::string NewSessionId();

}  // namespace vintrel::sessionstore
