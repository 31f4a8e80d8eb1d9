#include "DemoPassword.h"

#include <sodium.h>

#include <stdexcept>

namespace vintrel::demo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
constexpr std::size_t kPasswordLength = 12;

}  // namespace

std::string GenerateDemoPassword() {
  if (sodium_init() < 0) throw std::runtime_error("the random number generator could not be initialised");
  std::string password;
  password.reserve(kPasswordLength);
  for (std::size_t i = 0; i < kPasswordLength; ++i) {
    // randombytes_uniform avoids the modulo bias of a plain "% size".
    password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return password;
}

}  // namespace vintrel::demo
