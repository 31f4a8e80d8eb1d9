#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::dispatch {

// The loopback networks: the shipped nginx site passes requests from there.
inline constexpr std::string_view kDefaultTrustedProxies = "127.0.0.0/8,::1";
// The clients that may read /$/metrics unless told otherwise: a Prometheus
// on the same machine.
inline constexpr std::string_view kDefaultMetricsClients = "127.0.0.0/8,::1";

// An IPv4 or IPv6 address; IPv4 is held in its IPv4-mapped IPv6 form
// (::ffff:a.b.c.d), so one comparison serves both families.
struct TIpAddress {
  std::array<std::uint8_t, 16> Bytes{};

  bool IsIpv4() const;
  // The usual text: dotted for IPv4 (also when it came IPv4-mapped), the
  // shortest RFC 5952 form for IPv6.
  std::string Text() const;
};

// The address in `text` (no port, no brackets, no zone), or nullopt.
std::optional<TIpAddress> ParseIpAddress(std::string_view text);

// The proxies whose word on the client address (X-Forwarded-For) is taken:
// a list of addresses and networks.
// Thread safety: not changed after it is made; any thread may read it.
class TTrustedProxies {
 public:
  // Trusts no proxy.
  TTrustedProxies() = default;

  bool Contains(const TIpAddress& address) const;
  bool Empty() const { return networks_.empty(); }

 private:
  struct TNetwork {
    TIpAddress Address;
    int PrefixBits = 128;  // over the 16-byte form: an IPv4 /8 is 96 + 8
  };
  friend TTrustedProxies ParseTrustedProxies(std::string_view list);

  std::vector<TNetwork> networks_;
};

// Parses a comma-separated list of addresses and networks in CIDR form
// ("127.0.0.0/8,::1,10.1.2.3,fd00::/8"); blanks around entries are allowed
// and an empty or blank list trusts no proxy. Throws std::invalid_argument
// naming the first bad entry and why it is bad.
TTrustedProxies ParseTrustedProxies(std::string_view list);

// The client's address for a request whose TCP peer is `peer` and whose
// X-Forwarded-For headers (joined with "," in arrival order) are
// `forwardedFor`. An untrusted peer is the client, whatever it sends. A
// trusted peer's list is read from the right: the first address that is not
// itself a trusted proxy is the client; when every one is trusted, the
// left-most. No list, or an entry that is not an address where the reading
// still goes on (a broken chain), gives the peer. Addresses come back in
// their usual text; a peer that is no address text comes back as it is.
std::string ClientAddressOf(std::string_view peer, std::string_view forwardedFor, const TTrustedProxies& trusted);

}  // namespace vintrel::dispatch
