#pragma once

#include <string>
#include <string_view>

namespace vintrel::system {

// Makes libsodium ready for use (its random numbers, hashes and encodings);
// throws std::runtime_error when it cannot be. Thread-safe and cheap after
// the first call.
void EnsureSodiumReady();

// The bytes in standard base64 ("+/", padded with "="); needs no start.
// Thread safety: any thread.
std::string Base64(std::string_view bytes);

}  // namespace vintrel::system
