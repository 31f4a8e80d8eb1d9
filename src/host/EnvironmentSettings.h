#pragma once

#include "dispatch/ServerSettings.h"

namespace vintrel::host {

// The trusted proxies (ParseTrustedProxies), for a service that sits behind
// a proxy on another address.
inline constexpr const char* kTrustedProxiesVariable = "VINTREL_TRUSTED_PROXIES";

// Applies the settings that the environment sets. Throws
// std::invalid_argument naming the variable and what is wrong with it;
// `settings` is then unchanged.
// Thread safety: reads the environment; call before any thread starts.
void ApplyEnvironment(web::TServerSettings& settings);

}  // namespace vintrel::host
