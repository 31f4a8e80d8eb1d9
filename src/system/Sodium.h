#pragma once

namespace vintrel::system {

// Makes libsodium ready for use (its random numbers, hashes and encodings);
// throws std::runtime_error when it cannot be. Thread-safe and cheap after
// the first call.
void EnsureSodiumReady();

}  // namespace vintrel::system
