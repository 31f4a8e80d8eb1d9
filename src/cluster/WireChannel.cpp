/*
 * Frames protocol messages over a TTcpStream. Open connects and sends the handshake before it
 * returns. Receive reads the fixed-size header, checks the body length against
 * kMaxMessageBodyBytes, and only then reads the body and decodes the two together.
 */
#include "cluster/WireChannel.h"

#include "cluster/ClusterLimits.h"
#include "cluster/protocol/MessageHeader.h"
#include "cluster/protocol/WireReader.h"

namespace vintrel::cluster {

TWireChannel TWireChannel::Open(const std::string& address, std::chrono::milliseconds connectTimeout) {
  TWireChannel channel(TTcpStream::Connect(address, connectTimeout), address);
  // The handshake is sent under the connect timeout too.
  channel.stream_.SendAll(protocol::EncodeHandshake(), connectTimeout);
  return channel;
}

void TWireChannel::Send(std::string_view message, std::chrono::milliseconds wait) { stream_.SendAll(message, wait); }

protocol::TResponse TWireChannel::Receive(std::chrono::milliseconds wait) {
  std::string word;
  stream_.ReadExact(protocol::kHeaderBytes, word, wait);
  const protocol::TMessageHeader header = protocol::DecodeHeader(word);
  // Checked before reading, so a huge claimed length is refused without reading any of its body.
  if (header.BodyBytes() > kMaxMessageBodyBytes) {
    protocol::ThrowMalformed(protocol::ResponseName(header.type), "a body of " + std::to_string(header.BodyBytes()) +
                                                                      " bytes, more than the client takes");
  }
  std::string body;
  // wait bounds each stall of the read, so a slow but steady body may take longer in total.
  stream_.ReadExact(header.BodyBytes(), body, wait);
  return protocol::DecodeResponse(header, body);
}

protocol::TResponse TWireChannel::Exchange(std::string_view message, std::chrono::milliseconds wait) {
  Send(message, wait);
  return Receive(wait);
}

}  // namespace vintrel::cluster
