/*
 * Judges listen-address text. ParseAddress reads it as a numeric IPv4 or IPv6 address with an
 * optional zone. ParseListenAddressKind derives the family and whether every address byte is zero.
 * ListenAddressProblem tries multicast, broadcast, link-local and zone rules in turn and returns
 * the first problem found.
 */
#include "console/ListenAddress.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace vintrel::console {
namespace {

// The address's bytes and its zone ("eth0" of "fe80::1%eth0"; only IPv6
// takes one).
struct TParsedAddress {
  bool IsV6 = false;
  std::array<unsigned char, 16> Bytes{};
  std::optional<std::string> Zone;
};

std::optional<TParsedAddress> ParseAddress(std::string_view text) {
  // inet_pton stops at a NUL: "127.0.0.1\0junk" must not pass.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  TParsedAddress address;
  const std::string whole(text);
  if (::inet_pton(AF_INET, whole.c_str(), address.Bytes.data()) == 1) return address;
  const std::size_t percent = text.find('%');
  // Without a '%', substr with npos keeps the whole text.
  const std::string numeric(text.substr(0, percent));
  if (::inet_pton(AF_INET6, numeric.c_str(), address.Bytes.data()) != 1) return std::nullopt;
  address.IsV6 = true;
  // "fe80::1%" keeps an empty zone, which ZoneNamesInterface rejects.
  if (percent != std::string_view::npos) address.Zone = std::string(text.substr(percent + 1));
  return address;
}

// The IPv4 address of an IPv4 one, or of an IPv4-mapped IPv6 one
// (::ffff:224.0.0.1 reaches the same group).
std::optional<std::array<unsigned char, 4>> Ipv4Part(const TParsedAddress& address) {
  const auto& b = address.Bytes;
  if (address.IsV6) {
    // Mapped form: ten zero bytes, then 0xff 0xff, then the IPv4 bytes.
    const bool mapped = std::all_of(b.begin(), b.begin() + 10, [](unsigned char x) { return x == 0; }) &&
                        b[10] == 0xff && b[11] == 0xff;
    if (!mapped) return std::nullopt;
    return std::array<unsigned char, 4>{b[12], b[13], b[14], b[15]};
  }
  return std::array<unsigned char, 4>{b[0], b[1], b[2], b[3]};
}

// Whether the zone names an interface of this host, by name or by number.
bool ZoneNamesInterface(const std::string& zone) {
  if (zone.empty()) return false;
  std::uint32_t number = 0;
  const char* end = zone.data() + zone.size();
  // A zone of digits only is an interface number: "2" checks index 2, "0" is refused, "eth0" stops
  // at 'e' and is looked up by name. A number too big for 32 bits also falls to the name lookup.
  const auto [stop, error] = std::from_chars(zone.data(), end, number);
  if (error == std::errc() && stop == end) {
    char name[IF_NAMESIZE];
    return number != 0 && ::if_indextoname(number, name) != nullptr;
  }
  return ::if_nametoindex(zone.c_str()) != 0;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

std::optional<TListenAddressKind> ParseListenAddressKind(std::string_view text) {
  const std::optional<TParsedAddress> address = ParseAddress(text);
  if (!address) return std::nullopt;
  const auto& b = address->Bytes;
  TListenAddressKind kind;
  kind.IsV6 = address->IsV6;
  // For IPv4 only the first 4 bytes are checked; the others stay zero.
  kind.IsUnspecified = std::all_of(b.begin(), b.begin() + (address->IsV6 ? 16 : 4), [](unsigned char x) { return x == 0; });
  return kind;
}

std::optional<std::string> ListenAddressProblem(std::string_view text) {
  const std::optional<TParsedAddress> address = ParseAddress(text);
  if (!address) {
    return Quoted(text) + " is not a numeric IPv4 or IPv6 address (such as 0.0.0.0, 127.0.0.1 or ::)";
  }
  const std::string noClientCanConnect =
      ": no client can connect to it; give an address of this host (such as 0.0.0.0, 127.0.0.1 or ::)";
  const auto& b = address->Bytes;
  // ff00::/8 is decided by the first byte alone.
  if (address->IsV6 && b[0] == 0xff) return Quoted(text) + " is a multicast address" + noClientCanConnect;
  if (const auto ipv4 = Ipv4Part(*address)) {
    if (((*ipv4)[0] & 0xf0) == 0xe0) return Quoted(text) + " is a multicast address" + noClientCanConnect;
    if (std::all_of(ipv4->begin(), ipv4->end(), [](unsigned char x) { return x == 0xff; })) {
      return Quoted(text) + " is the broadcast address" + noClientCanConnect;
    }
  }
  // fe80::/10: 0xfe, then the second byte's top two bits 10, so fe80 to febf.
  const bool linkLocal = address->IsV6 && b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
  if (linkLocal && !address->Zone) {
    return Quoted(text) + " is a link-local address: add its interface as a zone, such as " + std::string(text) +
           "%eth0";
  }
  if (address->Zone && !linkLocal) {
    return Quoted(text) + ": only a link-local IPv6 address (fe80::/10) takes a zone (%interface)";
  }
  // Only a link-local address gets here with a zone; any other returned above.
  if (address->Zone && !ZoneNamesInterface(*address->Zone)) {
    return Quoted(text) + ": this host has no network interface " + Quoted(*address->Zone);
  }
  return std::nullopt;
}

}  // namespace vintrel::console
