/*
 * Turns the trusted-proxy list into masked networks and picks a request's client address from its
 * TCP peer and X-Forwarded-For list. Every address is held in 16 bytes, IPv4 in its IPv4-mapped
 * form, so an IPv4 prefix length is shifted by 96 and one byte-wise prefix test serves both
 * families. ParseTrustedProxies refuses entries with bits set past their prefix. ClientAddressOf
 * reads the forwarded list from the right, using Contains on each entry.
 */
#include "dispatch/request/TrustedProxies.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "text/TextUtil.h"

namespace vintrel::dispatch {

namespace {

// The first 12 bytes of an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
constexpr std::array<std::uint8_t, 12> kIpv4MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
// The 12 prefix bytes are 96 bits, so IPv4 /n is /(96 + n) over 16 bytes.
constexpr int kIpv4BitsOffset = 96;

// The entries of a comma-separated list, blanks trimmed; empty ones are kept.
std::vector<std::string_view> SplitList(std::string_view list) {
  // An empty input still yields one empty entry, and "a,,b" yields "a", "", "b".
  std::vector<std::string_view> entries;
  while (true) {
    const auto comma = list.find(',');
    entries.push_back(text::TrimSpaces(list.substr(0, comma)));
    if (comma == std::string_view::npos) return entries;
    list.remove_prefix(comma + 1);
  }
}

bool SamePrefix(const TIpAddress& a, const TIpAddress& b, int bits) {
  // For bits = 100: 12 whole bytes compared, then the top 4 bits of byte 12 under mask 0xf0; bits
  // = 128 leaves restBits 0, so no byte past the end is read.
  const int wholeBytes = bits / 8;
  if (!std::equal(a.Bytes.begin(), a.Bytes.begin() + wholeBytes, b.Bytes.begin())) return false;
  const int restBits = bits % 8;
  if (restBits == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - restBits));
  return (a.Bytes[wholeBytes] & mask) == (b.Bytes[wholeBytes] & mask);
}

TIpAddress Masked(TIpAddress address, int bits) {
  for (int i = 0; i < 16; ++i) {
    // keep is how many leading bits of byte i lie inside the prefix; for keep 0 the shifted 0xff00
    // casts to 0 and clears the byte. For bits 104 (IPv4 /8) bytes 0 to 12 stay and bytes 13 to 15
    // become zero.
    const int keep = std::clamp(bits - i * 8, 0, 8);
    address.Bytes[i] &= static_cast<std::uint8_t>(0xff << (8 - keep));
  }
  return address;
}

// The usual text of `address`, read from `text`. An IPv4 address in dotted
// form reads only from its usual text (no leading zeros, no other forms), so
// that text comes back as it is instead of being formatted again (which
// costs a request more than the rest of its address check).
std::string TextOf(const TIpAddress& address, std::string_view text) {
  if (address.IsIpv4() && text.find(':') == std::string_view::npos) return std::string(text);
  return address.Text();
}

[[noreturn]] void Refuse(std::string_view entry, const std::string& why) {
  throw std::invalid_argument("'" + std::string(entry) + "' " + why);
}

}  // namespace

bool TIpAddress::IsIpv4() const { return std::equal(kIpv4MappedPrefix.begin(), kIpv4MappedPrefix.end(), Bytes.begin()); }

std::string TIpAddress::Text() const {
  // Zeroed, so a failed inet_ntop yields "".
  char buffer[INET6_ADDRSTRLEN] = {};
  if (IsIpv4()) {
    ::inet_ntop(AF_INET, Bytes.data() + kIpv4MappedPrefix.size(), buffer, sizeof buffer);
  } else {
    ::inet_ntop(AF_INET6, Bytes.data(), buffer, sizeof buffer);
  }
  return buffer;
}

std::optional<TIpAddress> ParseIpAddress(std::string_view text) {
  // inet_pton needs a terminated string; anything longer is no address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string terminated(text);
  TIpAddress address;
  // IPv4 is tried first and written into the last 4 bytes; the mapped prefix is added only when it
  // parses. An IPv6 parse fills all 16 bytes, and "::ffff:a.b.c.d" text ends up counted as IPv4.
  if (::inet_pton(AF_INET, terminated.c_str(), address.Bytes.data() + kIpv4MappedPrefix.size()) == 1) {
    std::copy(kIpv4MappedPrefix.begin(), kIpv4MappedPrefix.end(), address.Bytes.begin());
    return address;
  }
  if (::inet_pton(AF_INET6, terminated.c_str(), address.Bytes.data()) == 1) return address;
  return std::nullopt;
}

bool TTrustedProxies::Contains(const TIpAddress& address) const {
  // An empty list trusts nothing, so Contains is false.
  return std::any_of(networks_.begin(), networks_.end(), [&address](const TNetwork& network) {
    return SamePrefix(network.Address, address, network.PrefixBits);
  });
}

TTrustedProxies ParseTrustedProxies(std::string_view list) {
  TTrustedProxies trusted;
  // Checked first because SplitList would turn a blank list into one empty entry, which is
  // refused.
  if (text::TrimSpaces(list).empty()) return trusted;
  for (const std::string_view entry : SplitList(list)) {
    if (entry.empty()) throw std::invalid_argument("the list has an empty entry (two commas, or one at an end)");
    const auto slash = entry.find('/');
    const auto address = ParseIpAddress(entry.substr(0, slash));
    if (!address) Refuse(entry, "is not an IPv4 or IPv6 address, nor a network in ADDRESS/PREFIX form");
    // An IPv4-mapped entry written in IPv6 text also takes a 0 to 32 prefix.
    const int familyBits = address->IsIpv4() ? 32 : 128;
    int prefix = familyBits;
    if (slash != std::string_view::npos) {
      const std::string_view digits = entry.substr(slash + 1);
      // Prefix text must be all digits; "/" with nothing after it, "+8", " 8" and "8x" are
      // refused, and "-1" parses but fails the range test.
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
      if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || prefix < 0 ||
          prefix > familyBits) {
        Refuse(entry, "has a bad prefix length: it must be a number from 0 to " + std::to_string(familyBits));
      }
    }
    const int bits = prefix + (address->IsIpv4() ? kIpv4BitsOffset : 0);
    const TIpAddress network = Masked(*address, bits);
    if (network.Bytes != address->Bytes) {
      Refuse(entry, "has bits set after its /" + std::to_string(prefix) + " prefix; did you mean " + network.Text() +
                        "/" + std::to_string(prefix) + "?");
    }
    trusted.networks_.push_back({network, bits});
  }
  return trusted;
}

std::string ClientAddressOf(std::string_view peer, std::string_view forwardedFor, const TTrustedProxies& trusted) {
  const auto peerAddress = ParseIpAddress(peer);
  // Peer text that is no address is returned unchanged and never checked against the list.
  if (!peerAddress) return std::string(peer);
  if (!trusted.Contains(*peerAddress)) return TextOf(*peerAddress, peer);
  // Replaced at each trusted entry met, so after the walk it holds the left-most one.
  std::optional<std::pair<TIpAddress, std::string_view>> leftMostTrusted;
  const std::vector<std::string_view> entries = SplitList(forwardedFor);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    // Empty list elements are allowed in HTTP and mean nothing.
    if (entry->empty()) continue;
    const auto address = ParseIpAddress(*entry);
    // A broken chain gives the peer, not any address read so far.
    if (!address) return TextOf(*peerAddress, peer);
    if (!trusted.Contains(*address)) return TextOf(*address, *entry);
    leftMostTrusted.emplace(*address, *entry);
  }
  // An empty header yields only one empty entry, which is skipped, so the peer is returned.
  return leftMostTrusted ? TextOf(leftMostTrusted->first, leftMostTrusted->second) : TextOf(*peerAddress, peer);
}

}  // namespace vintrel::dispatch
