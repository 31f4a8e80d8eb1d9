/*
 * Initialises libsodium once per process and wraps its base64 encoder.
 */
#include "system/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace vintrel::system {

void EnsureSodiumReady() {
  // The first sodium_init result is kept, so a failure is reported again on every later call.
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("The crypto library could not be initialised.");
}

std::string Base64(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  // The length libsodium gives includes a terminating NUL; an empty input gives length 1 and so an
  // empty result.
  std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  encoded.resize(encoded.size() - 1);  // the terminating NUL that libsodium writes
  return encoded;
}

}  // namespace vintrel::system
