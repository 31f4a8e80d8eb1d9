#pragma once

#include <string>

namespace vintrel::demo {

// A fresh random password from the system's CSPRNG (libsodium): 12
// characters from an alphabet without look-alikes (no 0/O, 1/l/I).
std::string GenerateDemoPassword();

}  // namespace vintrel::demo
