/*
 * Turns the peer address that accept reported into text: an IPv4 address is written by hand from
 * its four bytes, and anything else is copied into an Asio endpoint and formatted by Asio.
 */
#include "engine/PeerAddress.h"

#include <netinet/in.h>

#include <array>
#include <charconv>
#include <cstring>

#include <boost/asio/ip/tcp.hpp>

namespace vintrel::engine {

std::string PeerAddressText(const sockaddr* peer, socklen_t length) {
  // The length check keeps the memcpy within the bytes that accept filled in.
  if (peer->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in address;
    std::memcpy(&address, peer, sizeof address);
    unsigned char bytes[4];
    std::memcpy(bytes, &address.sin_addr, sizeof bytes);
    std::array<char, 16> text;  // "255.255.255.255"
    char* end = text.data();
    for (int i = 0; i < 4; ++i) {
      if (i > 0) *end++ = '.';
      end = std::to_chars(end, text.data() + text.size(), bytes[i]).ptr;
    }
    return std::string(text.data(), end);
  }
  boost::asio::ip::tcp::endpoint endpoint;
  // An address longer than the endpoint's storage gives "".
  if (length > static_cast<socklen_t>(endpoint.capacity())) return {};
  std::memcpy(endpoint.data(), peer, length);
  endpoint.resize(length);
  return endpoint.address().to_string();
}

}  // namespace vintrel::engine
