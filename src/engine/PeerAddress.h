#pragma once

#include <sys/socket.h>

#include <string>

namespace vintrel::engine {

// The usual text of the address of a peer that accept reported (`length`
// bytes at `peer`): an IPv4 address in dotted form, written without the C
// library's formatted printing, which costs a request more than the rest of
// its accept; an IPv6 address as Asio writes it.
// Thread safety: any thread.
std::string PeerAddressText(const sockaddr* peer, socklen_t length);

}  // namespace vintrel::engine
