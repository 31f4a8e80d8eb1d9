/*
 * Checks that PeerAddressText writes IPv4 and IPv6 socket addresses in the text inet_pton read
 * them from, so each address survives the round trip unchanged.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "engine/PeerAddress.h"

namespace vintrel::engine {
namespace {

TEST(PeerAddress, WritesTheAddressAsTheCLibraryDoes) {
  for (const char* text : {"0.0.0.0", "127.0.0.1", "10.0.200.3", "192.168.1.100", "255.255.255.255"}) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // The port is set but must not appear in the text.
    peer.sin_port = htons(4711);
    ASSERT_EQ(::inet_pton(AF_INET, text, &peer.sin_addr), 1) << text;
    EXPECT_EQ(PeerAddressText(reinterpret_cast<const sockaddr*>(&peer), sizeof peer), text);
  }
  // An IPv4-mapped IPv6 address keeps its ::ffff: form here; it is not turned into plain IPv4.
  for (const char* text : {"::1", "2001:db8::7", "::ffff:127.0.0.1"}) {
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    ASSERT_EQ(::inet_pton(AF_INET6, text, &peer.sin6_addr), 1) << text;
    EXPECT_EQ(PeerAddressText(reinterpret_cast<const sockaddr*>(&peer), sizeof peer), text);
  }
}

}  // namespace
}  // namespace vintrel::engine
