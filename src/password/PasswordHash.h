#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vintrel::password {

// The parameters of a stored argon2id hash.
struct TArgon2idParams {
  std::uint64_t memoryKiB = 0;
  std::uint32_t passes = 0;
  std::uint32_t lanes = 0;
};

// What hashing one password costs: passes over memory and the memory itself.
struct THashCost {
  unsigned long long opsLimit = 0;
  std::size_t memLimitBytes = 0;
};

// libsodium's interactive limits (2 passes over 64 MiB).
THashCost InteractiveCost();

// The parameters when `stored` is an argon2id hash in the encoded form that
// libsodium's crypto_pwhash_str writes:
//   $argon2id$v=19$m=M,t=T,p=P$<16-byte salt>$<32-byte hash>
// with salt and hash in base64 without padding (22 and 43 characters).
// Anything else (another algorithm, a truncated or altered hash) gives
// nullopt: such a value is an ordinary text.
// Thread safety: a pure function; any thread.
std::optional<TArgon2idParams> ParseArgon2idHash(std::string_view stored);

// A fresh argon2id hash of the password in that encoded form, with a random
// salt. Throws std::runtime_error when the library fails (out of memory).
// Thread safety: any thread.
std::string HashPassword(std::string_view password, THashCost cost = InteractiveCost());

// Whether the password matches an encoded argon2id hash. The caller checks
// the form (ParseArgon2idHash) and the cost it is willing to pay first.
// Thread safety: any thread; costs what the hash's parameters ask for.
bool VerifyPasswordHash(std::string_view password, const std::string& encodedHash);

// Whether two texts are equal, in a time that does not depend on where they
// differ or on the stored text's length.
// Thread safety: a pure function; any thread.
bool SecretsEqual(std::string_view given, std::string_view stored);

}  // namespace vintrel::password
