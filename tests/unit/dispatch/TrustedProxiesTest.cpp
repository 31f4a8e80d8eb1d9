#include "dispatch/request/TrustedProxies.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vintrel::dispatch {
namespace {

TEST(TrustedProxies, ClientAddressIsTheRightMostForwardedAddressThatIsNotATrustedProxy) {
  const TTrustedProxies loopback = ParseTrustedProxies(kDefaultTrustedProxies);
  const TTrustedProxies withLan = ParseTrustedProxies("127.0.0.0/8, ::1, 10.0.0.0/8, fd00::/8");
  struct TCase {
    const char* peer;
    const char* forwardedFor;
    const TTrustedProxies& trusted;
    const char* client;
  };
  const TCase cases[] = {
      // An untrusted peer is the client, whatever it claims.
      {"203.0.113.7", "198.51.100.1", loopback, "203.0.113.7"},
      {"10.1.2.3", "198.51.100.1", loopback, "10.1.2.3"},
      // A trusted peer without a list is the client (a direct local visit).
      {"127.0.0.1", "", loopback, "127.0.0.1"},
      {"::1", "", loopback, "::1"},
      // An IPv4 address written as IPv6 comes back in its usual text.
      {"::ffff:127.0.0.1", "", loopback, "127.0.0.1"},
      {"::ffff:203.0.113.7", "198.51.100.1", loopback, "203.0.113.7"},
      {"127.0.0.1", "::FFFF:10.0.0.9, 127.0.0.5", withLan, "10.0.0.9"},
      // One proxy: the address it forwards.
      {"127.0.0.1", "198.51.100.1", loopback, "198.51.100.1"},
      {"127.0.0.1", " 2001:DB8::1 ", loopback, "2001:db8::1"},
      {"::ffff:127.0.0.1", "198.51.100.1", loopback, "198.51.100.1"},
      {"127.0.0.1", "::ffff:198.51.100.1", loopback, "198.51.100.1"},
      // What the client put in front is not believed: the right-most
      // untrusted address wins.
      {"127.0.0.1", "192.0.2.66, 198.51.100.1", loopback, "198.51.100.1"},
      {"127.0.0.1", "not-an-address, 198.51.100.1", loopback, "198.51.100.1"},
      // A chain of trusted proxies is skipped from the right.
      {"127.0.0.1", "198.51.100.1, 10.0.0.5, 127.0.0.2", withLan, "198.51.100.1"},
      {"127.0.0.1", "198.51.100.1, 10.0.0.5", loopback, "10.0.0.5"},
      {"127.0.0.1", "198.51.100.1,,fd00::2,", withLan, "198.51.100.1"},
      // Every address trusted: the left-most.
      {"127.0.0.1", "10.0.0.9, 127.0.0.5", withLan, "10.0.0.9"},
      // A broken chain: the peer.
      {"127.0.0.1", "198.51.100.1, unknown", loopback, "127.0.0.1"},
      {"127.0.0.1", "198.51.100.1:4711", loopback, "127.0.0.1"},
      {"127.0.0.1", "[2001:db8::1]", loopback, "127.0.0.1"},
      {"127.0.0.1", "fe80::1%eth0", loopback, "127.0.0.1"},
      {"127.0.0.1", ",", loopback, "127.0.0.1"},
      // No proxy trusted at all.
      {"127.0.0.1", "198.51.100.1", TTrustedProxies{}, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClientAddressOf(c.peer, c.forwardedFor, c.trusted), c.client)
        << "peer " << c.peer << ", X-Forwarded-For: " << c.forwardedFor;
  }
}

TEST(TrustedProxies, ListsOfAddressesAndNetworks) {
  const TTrustedProxies trusted = ParseTrustedProxies(" 192.0.2.0/24 ,2001:db8::/32,198.51.100.7,::1, 0.0.0.0/0 ");
  EXPECT_TRUE(ParseTrustedProxies("192.0.2.128/25").Contains(*ParseIpAddress("192.0.2.255")));
  EXPECT_FALSE(ParseTrustedProxies("192.0.2.128/25").Contains(*ParseIpAddress("192.0.2.127")));
  EXPECT_TRUE(ParseTrustedProxies("2001:db8::/32").Contains(*ParseIpAddress("2001:db8:ffff::1")));
  EXPECT_FALSE(ParseTrustedProxies("2001:db8::/32").Contains(*ParseIpAddress("2001:db9::1")));
  EXPECT_TRUE(ParseTrustedProxies("198.51.100.7").Contains(*ParseIpAddress("::ffff:198.51.100.7")));
  // An IPv4 network never takes in IPv6 addresses, even /0.
  EXPECT_FALSE(ParseTrustedProxies("0.0.0.0/0").Contains(*ParseIpAddress("2001:db8::1")));
  EXPECT_TRUE(trusted.Contains(*ParseIpAddress("203.0.113.1")));
  EXPECT_TRUE(ParseTrustedProxies("").Empty());
  EXPECT_TRUE(ParseTrustedProxies("  ").Empty());

  struct TBad {
    const char* list;
    const char* message;
  };
  const TBad bad[] = {
      {"127.0.0.1,,::1", "the list has an empty entry (two commas, or one at an end)"},
      {"127.0.0.1,", "the list has an empty entry (two commas, or one at an end)"},
      {"localhost", "'localhost' is not an IPv4 or IPv6 address, nor a network in ADDRESS/PREFIX form"},
      {"10.0.0.0/33", "'10.0.0.0/33' has a bad prefix length: it must be a number from 0 to 32"},
      {"::/129", "'::/129' has a bad prefix length: it must be a number from 0 to 128"},
      {"10.0.0.0/", "'10.0.0.0/' has a bad prefix length: it must be a number from 0 to 32"},
      {"10.0.0.0/8x", "'10.0.0.0/8x' has a bad prefix length: it must be a number from 0 to 32"},
      {"10.0.0.0/-1", "'10.0.0.0/-1' has a bad prefix length: it must be a number from 0 to 32"},
      {"10.1.0.0/8", "'10.1.0.0/8' has bits set after its /8 prefix; did you mean 10.0.0.0/8?"},
      {"fd00::1/8", "'fd00::1/8' has bits set after its /8 prefix; did you mean fd00::/8?"},
  };
  for (const auto& b : bad) {
    try {
      ParseTrustedProxies(b.list);
      ADD_FAILURE() << b.list << " was taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), b.message) << b.list;
    }
  }
}

}  // namespace
}  // namespace vintrel::dispatch
