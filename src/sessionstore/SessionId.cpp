/*
 * Draws session ids from a 64-character alphabet with libsodium's randomness.
 */
#include "sessionstore/SessionId.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

#include "system/Sodium.h"

namespace vintrel::sessionstore {

namespace {

constexpr std::string_view kSessionIdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789~-";

}  // namespace

std::string NewSessionId() {
  system::EnsureSodiumReady();
  std::string id(kSessionIdLength, '\0');
  for (char& c : id) {
    // randombytes_uniform avoids modulo bias; 64 symbols give 6 bits per character, 132 for 22.
    c = kSessionIdAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kSessionIdAlphabet.size()))];
  }
  return id;
}

}  // namespace vintrel::sessionstore
