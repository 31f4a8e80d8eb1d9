#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cluster/TcpStream.h"
#include "cluster/protocol/Responses.h"

namespace vintrel::cluster {

// One node's end of the wire protocol: a TCP stream that has sent the
// protocol version, then whole request messages out and whole decoded
// responses in.
// Thread safety: one thread at a time.
class TWireChannel {
 public:
  // Connects within `connectTimeout` and sends the protocol version
  // (ETransportError when either fails).
  static TWireChannel Open(const std::string& address, std::chrono::milliseconds connectTimeout);

  // ETransportError: the message did not leave whole, so the node cannot
  // have acted on it.
  void Send(std::string_view message, std::chrono::milliseconds wait);
  // The next response. ETransportError when the connection fails or stays
  // silent for `wait`; EClusterError(Protocol) when the bytes are not a
  // response or the body is larger than kMaxMessageBodyBytes.
  protocol::TResponse Receive(std::chrono::milliseconds wait);
  // Send, then Receive.
  protocol::TResponse Exchange(std::string_view message, std::chrono::milliseconds wait);

  bool PeerClosedOrSpoke() const { return stream_.PeerClosedOrSpoke(); }
  const std::string& Address() const { return address_; }

 private:
  TWireChannel(TTcpStream stream, std::string address) : stream_(std::move(stream)), address_(std::move(address)) {}

  TTcpStream stream_;
  std::string address_;
};

}  // namespace vintrel::cluster
