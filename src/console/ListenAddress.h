#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vintrel::console {

// What the server needs to know of a listen address.
struct TListenAddressKind {
  bool IsV6 = false;
  bool IsUnspecified = false;  // 0.0.0.0 or ::, every interface of its family
};

// A numeric IPv4 address ("192.0.2.1") or IPv6 address ("::1", or with a
// zone after "%": "fe80::1%eth0"), as inet_pton reads them; nothing for
// anything else (host names included).
std::optional<TListenAddressKind> ParseListenAddressKind(std::string_view text);

// Why the server cannot listen on `text`, or nothing when it can. Refused:
// anything but a numeric address; a multicast (224.0.0.0/4, ff00::/8) or
// the broadcast address (255.255.255.255), which a listener would accept
// but no client can connect to; a link-local IPv6 address (fe80::/10)
// without its zone, which the kernel cannot bind without knowing the
// interface; a zone on any other address, or one that names no interface
// of this host (a zone is an interface's name or number).
std::optional<std::string> ListenAddressProblem(std::string_view text);

}  // namespace vintrel::console
