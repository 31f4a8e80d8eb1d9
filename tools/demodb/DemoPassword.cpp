/*
 * Builds a demo password by drawing each character independently and uniformly from a fixed
 * alphabet with libsodium's random source.
 */
#include "demodb/DemoPassword.h"

#include <sodium.h>

#include <stdexcept>

#include "system/Sodium.h"

namespace vintrel::demo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
constexpr std::size_t kPasswordLength = 12;

}  // namespace

std::string GenerateDemoPassword() {
  // Sodium must be ready before randombytes_uniform is first called.
  vintrel::system::EnsureSodiumReady();
  std::string password;
  password.reserve(kPasswordLength);
  for (std::size_t i = 0; i < kPasswordLength; ++i) {
    // randombytes_uniform avoids the modulo bias of a plain "% size".
    password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return password;
}

}  // namespace vintrel::demo
