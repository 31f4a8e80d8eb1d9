/*
 * Wraps libsodium's argon2id hashing and generic hash: ParseArgon2idHash checks a stored text
 * against the exact encoded form before anything verifies it, HashPassword and VerifyPasswordHash
 * ensure the library is ready before calling it, and SecretsEqual compares through fixed-size
 * digests.
 */
#include "password/PasswordHash.h"

#include <sodium.h>

#include <charconv>
#include <stdexcept>

#include "system/Sodium.h"

namespace vintrel::password {

namespace {

constexpr std::string_view kPrefix = "$argon2id$v=19$";
// Base64 without padding of libsodium's 16-byte salt and 32-byte hash.
constexpr std::size_t kSaltChars = 22;
// Unpadded base64 takes ceil(bytes * 4 / 3) characters: 16 bytes give 22, 32 give 43.
constexpr std::size_t kHashChars = 43;

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Exactly `length` characters of the standard alphabet; '=' padding or the URL-safe '-' and '_'
// fail.
bool IsBase64(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!IsBase64Char(c)) return false;
  }
  return true;
}

// Reads "<name>=<decimal>" followed by `end` from the front of text; a
// positive number without sign or leading zero.
template <typename TNumber>
bool ReadParameter(std::string_view& text, std::string_view name, char end, TNumber& value) {
  if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') return false;
  text.remove_prefix(name.size() + 1);
  // Rejects an empty number and any leading zero, so "0" and "012" both fail.
  if (text.empty() || text.front() == '0') return false;
  const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Fails on overflow (e.g. t=4294967296 into a uint32), on a number running to the end of the
  // text, or on any character other than `end`.
  if (error != std::errc{} || next == text.data() + text.size() || *next != end) return false;
  text.remove_prefix(static_cast<std::size_t>(next - text.data()) + 1);
  return true;
}

}  // namespace

THashCost InteractiveCost() {
  return THashCost{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

std::optional<TArgon2idParams> ParseArgon2idHash(std::string_view stored) {
  if (!stored.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = stored.substr(kPrefix.size());
  TArgon2idParams params;
  // The order m, t, p is fixed; each read consumes its field and separator, leaving rest at the
  // salt.
  if (!ReadParameter(rest, "m", ',', params.memoryKiB) || !ReadParameter(rest, "t", ',', params.passes) ||
      !ReadParameter(rest, "p", '$', params.lanes)) {
    return std::nullopt;
  }
  const auto dollar = rest.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  // Anything after the hash, such as a further '$', makes that part longer than 43 or not base64,
  // so it fails.
  if (!IsBase64(rest.substr(0, dollar), kSaltChars) || !IsBase64(rest.substr(dollar + 1), kHashChars)) {
    return std::nullopt;
  }
  return params;
}

std::string HashPassword(std::string_view password, THashCost cost) {
  system::EnsureSodiumReady();
  // crypto_pwhash_STRBYTES is the library's largest encoded length including the terminating NUL,
  // where the returned string stops.
  char encoded[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), cost.opsLimit, cost.memLimitBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("The password could not be hashed (out of memory?)");
  }
  return encoded;
}

bool VerifyPasswordHash(std::string_view password, const std::string& encodedHash) {
  system::EnsureSodiumReady();
  return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

bool SecretsEqual(std::string_view given, std::string_view stored) {
  // Both are hashed to a fixed size first, then the hashes are compared in
  // constant time.
  system::EnsureSodiumReady();
  unsigned char givenHash[crypto_generichash_BYTES];
  unsigned char storedHash[crypto_generichash_BYTES];
  // Unkeyed digests of crypto_generichash_BYTES each, so the compared length is the same whatever
  // the inputs' lengths.
  crypto_generichash(givenHash, sizeof givenHash, reinterpret_cast<const unsigned char*>(given.data()), given.size(),
                     nullptr, 0);
  crypto_generichash(storedHash, sizeof storedHash, reinterpret_cast<const unsigned char*>(stored.data()),
                     stored.size(), nullptr, 0);
  return sodium_memcmp(givenHash, storedHash, sizeof givenHash) == 0;
}

}  // namespace vintrel::password
