#include "sessionstore/SessionId.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

namespace vintrel::web {

namespace {

constexpr std::string_view kSessionIdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789~-";

void EnsureSodiumReady() {
  // sodium_init is thread-safe and cheap after the first call.
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("The random number generator could not be initialised.");
}

}  // namespace

std::string NewSessionId() {
  EnsureSodiumReady();
  std::string id(kSessionIdLength, '\0');
  for (char& c : id) {
    c = kSessionIdAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kSessionIdAlphabet.size()))];
  }
  return id;
}

}  // namespace vintrel::web
