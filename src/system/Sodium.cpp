#include "system/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace vintrel::system {

void EnsureSodiumReady() {
  static const int ready = sodium_init();
  if (ready < 0) throw std::runtime_error("The crypto library could not be initialised.");
}

}  // namespace vintrel::system
