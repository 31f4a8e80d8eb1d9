/*
 * Copies the trusted-proxy list from the environment into the server settings; an unset variable
 * leaves them as they are.
 */
#include "host/EnvironmentSettings.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vintrel::host {

void ApplyEnvironment(web::TServerSettings& settings) {
  if (const char* trustedProxies = std::getenv(kTrustedProxiesVariable)) {
    try {
      settings.TrustedProxies = web::ParseTrustedProxies(trustedProxies);
    } catch (const std::invalid_argument& error) {
      // The assignment never ran, so the settings keep their value; the message gains the
      // variable's name.
      throw std::invalid_argument(std::string(kTrustedProxiesVariable) + ": " + error.what());
    }
  }
}

}  // namespace vintrel::host
