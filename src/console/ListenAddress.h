#pragma once

#include <optional>
#include <string_view>

namespace vintrel::console {

// What the server needs to know of a listen address.
struct TListenAddressKind {
  bool IsV6 = false;
  bool IsUnspecified = false;  // 0.0.0.0 or ::, every interface of its family
};

// A numeric IPv4 address ("192.0.2.1") or IPv6 address ("::1"), as
// inet_pton reads them; nothing for anything else (host names included).
std::optional<TListenAddressKind> ParseListenAddressKind(std::string_view text);

}  // namespace vintrel::console
