#pragma once

#include <string>
#include <string_view>

#include "engine/RequestCore.h"

namespace vintrel::engine {

// The server without its network: request bytes in, reply bytes out, through
// the same parser, core and serialiser as a connection. Input that ends
// before the request is whole gives "" (a connection would just close).
// Tests and fuzzers call it in-process.
// Thread safety: as TRequestCore::Dispatch; blocks only while the request
// waits for its busy session.
std::string ExchangeBytes(TRequestCore& core, std::string_view requestBytes,
                          std::string remoteAddress = "127.0.0.1");

}  // namespace vintrel::engine
