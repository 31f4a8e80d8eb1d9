/*
 * Checks and resolves the HOST:PORT text a cluster node is given. ClusterAddressProblem splits the
 * text with SplitHostPort and then refuses, in this order: a NUL byte, a bad split, IPv6 forms,
 * hosts that look numeric but are not dotted IPv4, and malformed host names, all without a lookup.
 * ResolveClusterBindAddress runs the same check, asks getaddrinfo for IPv4 stream addresses, turns
 * the first into numeric form and flags 0.0.0.0.
 */
#include "console/ClusterAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

#include "text/HostPort.h"

namespace vintrel::console {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool IsNumericIpv4(const std::string& host) {
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// A host name as DNS writes it: dot-separated labels of letters, digits and
// hyphens, none empty (a final dot aside), none longer than 63, none
// starting or ending with a hyphen; at most 253 characters.
bool IsHostName(std::string_view name) {
  // A trailing dot marks a fully qualified name; it is dropped before the checks, so "a.b." is
  // judged as "a.b".
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  for (;;) {
    // For the last label find gives npos, and min clamps it to the size so the label runs to the
    // end. For example "ab.c": the first dot is at 2, giving label "ab"; then dot becomes 4, the
    // size, giving label "c", and the loop returns true.
    const std::size_t dot = std::min(name.find('.', start), name.size());
    const std::string_view label = name.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; })) {
      return false;
    }
    if (dot == name.size()) return true;
    start = dot + 1;
  }
}

bool LooksNumeric(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) != 0 || c == '.'; });
}

}  // namespace

std::optional<std::string> ClusterAddressProblem(std::string_view text) {
  // Checked first because the host is later handed on through c_str(), which would end it at an
  // embedded NUL.
  if (text.find('\0') != std::string_view::npos) return Quoted(text) + " is not HOST:PORT";
  const std::optional<text::THostPort> parts = text::SplitHostPort(text);
  if (!parts) {
    return Quoted(text) + " is not HOST:PORT (such as 192.0.2.1:9001 or node1.example.org:9001; port 1-65535)";
  }
  // A bracketed host or a colon left in the host marks an IPv6 form, which is refused before any
  // IPv4 test.
  if (parts->Bracketed || parts->Host.find(':') != std::string::npos) {
    return Quoted(text) + ": the cluster engine of this system (dqlite 1.11) takes IPv4 addresses and host names only, "
           "not IPv6";
  }
  if (IsNumericIpv4(parts->Host)) return std::nullopt;
  // "127.1" or "300.1.1.1" would be read by the resolver in ways nobody means.
  if (LooksNumeric(parts->Host)) return Quoted(text) + ": " + Quoted(parts->Host) + " is not a numeric IPv4 address";
  if (!IsHostName(parts->Host)) return Quoted(text) + ": " + Quoted(parts->Host) + " is not a host name";
  return std::nullopt;
}

TClusterBindAddress ResolveClusterBindAddress(std::string_view text) {
  if (const std::optional<std::string> problem = ClusterAddressProblem(text)) throw std::invalid_argument(*problem);
  // The check above passed, so this split succeeds and the dereference has a value.
  const text::THostPort parts = *text::SplitHostPort(text);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(parts.Host.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    throw std::invalid_argument(Quoted(text) + ": " + Quoted(parts.Host) + " does not resolve to an IPv4 address (" +
                                (status != 0 ? ::gai_strerror(status) : "no address") + ")");
  }
  // Takes ownership only after the failure check, so the list is freed on every return and throw
  // from here on.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  // AF_INET was requested, so ai_addr is a sockaddr_in; only the first result is used.
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  char numeric[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &ipv4->sin_addr, numeric, sizeof numeric);
  TClusterBindAddress bind;
  bind.Address = std::string(numeric) + ":" + std::to_string(parts.Port);
  // The address is compared in network byte order; a wildcard result is refused by
  // CheckClusterMode unless it is allowed.
  bind.Wildcard = ipv4->sin_addr.s_addr == htonl(INADDR_ANY);
  return bind;
}

}  // namespace vintrel::console
