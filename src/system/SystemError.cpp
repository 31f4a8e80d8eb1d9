/*
 * Turns errno values into the system's message text and builds runtime errors that carry it.
 */
#include "system/SystemError.h"

#include <system_error>

namespace vintrel::system {

// The default argument reads errno at the call site, before this function runs.
std::string ErrnoMessage(int error) { return std::system_category().message(error); }

std::runtime_error SystemError(std::string_view what) {
  const std::string message = ErrnoMessage();  // before anything else can change errno
  if (what.empty()) return std::runtime_error(message);
  return std::runtime_error(std::string(what) + ": " + message);
}

}  // namespace vintrel::system
