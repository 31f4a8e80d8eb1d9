#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vintrel::text {

// A network address as "HOST:PORT".
struct THostPort {
  std::string Host;  // without the brackets of "[::1]:9001"
  unsigned short Port = 0;
  bool Bracketed = false;  // the host was written in brackets (an IPv6 address)
};

// "host:port", or "[host]:port" for a host with colons of its own. The host
// is not empty and the port is 1-65535 in decimal digits; nothing for
// anything else. The host is not checked further.
// Thread safety: a pure function, callable from any thread.
std::optional<THostPort> SplitHostPort(std::string_view text);

}  // namespace vintrel::text
