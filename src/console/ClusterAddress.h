#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vintrel::console {

// Why `text` cannot be the address of a node of the cluster, or nothing.
// Taken: HOST:PORT with a numeric IPv4 address or a host name, and a port
// 1-65535. The cluster engine of this system (dqlite 1.11) binds and
// connects over IPv4 only, so an IPv6 address is refused with that reason.
// The name is not looked up here: a node named may come up later.
std::optional<std::string> ClusterAddressProblem(std::string_view text);

// The node's own address as it binds it.
struct TClusterBindAddress {
  std::string Address;    // numeric IPv4 and port ("192.0.2.1:9001")
  bool Wildcard = false;  // 0.0.0.0: every IPv4 interface
};

// `text` (which ClusterAddressProblem takes) with its name looked up: the
// first IPv4 address the system's resolver gives. Throws std::invalid_argument
// with the reason when the name does not resolve to one.
TClusterBindAddress ResolveClusterBindAddress(std::string_view text);

}  // namespace vintrel::console
