/*
 * Builds and reads the one-word frame around every message. EncodeHandshake gives the version word
 * that is sent first. FrameMessage puts an EncodeHeader word in front of a body that is already in
 * whole words. DecodeHeader turns a received header word back into a body size, a type and a
 * schema, which the response decoders then use. ResponseName supplies the words that error
 * messages use for a response type.
 */
#include "cluster/protocol/MessageHeader.h"

#include <cassert>
#include <limits>

#include "cluster/ClusterClient.h"
#include "cluster/protocol/ResultCodes.h"

#include "cluster/protocol/WireReader.h"
#include "cluster/protocol/WireWriter.h"

namespace vintrel::cluster::protocol {

std::string EncodeHandshake() {
  TWireWriter writer;
  writer.Uint64(kProtocolVersion);
  return writer.Take();
}

// Four bytes of size, one of type and one of schema make six bytes; Pad adds the two unused zero
// bytes so the header is exactly one word.
std::string EncodeHeader(const TMessageHeader& header) {
  TWireWriter writer;
  writer.Uint32(header.bodyWords);
  writer.Uint8(header.type);
  writer.Uint8(header.schema);
  writer.Pad();
  return writer.Take();
}

// The type and schema are taken straight from the word by position, because the reader offers no
// single-byte read; the last two bytes are never looked at.
TMessageHeader DecodeHeader(std::string_view word) {
  if (word.size() != kHeaderBytes) ThrowMalformed("message header", "not one word");
  TWireReader reader(word, "message header");
  TMessageHeader header;
  header.bodyWords = reader.Uint32();
  header.type = static_cast<std::uint8_t>(word[4]);
  header.schema = static_cast<std::uint8_t>(word[5]);
  return header;
}

std::string FrameMessage(std::uint8_t type, std::uint8_t schema, std::string_view body) {
  assert(body.size() % kWordBytes == 0);
  // The header counts the body in 32-bit words, so a larger body cannot be described; it is
  // refused as a too-big SQL error before anything is sent.
  if (body.size() / kWordBytes > std::numeric_limits<std::uint32_t>::max()) {
    throw EClusterError(EClusterError::EKind::Sql, kSqliteTooBig, "the request is too large for the protocol");
  }
  // Example: a 24-byte body gives bodyWords 3, and the framed message is 32 bytes.
  std::string message = EncodeHeader({static_cast<std::uint32_t>(body.size() / kWordBytes), type, schema});
  message.append(body);
  return message;
}

// A code outside the enum falls out of the switch to the generic name, so any byte the wire
// carries can be named in an error.
const char* ResponseName(std::uint8_t type) {
  switch (static_cast<EResponseType>(type)) {
    case EResponseType::Failure: return "failure";
    case EResponseType::Server: return "leader";
    case EResponseType::Welcome: return "welcome";
    case EResponseType::Servers: return "node list";
    case EResponseType::Db: return "database";
    case EResponseType::Stmt: return "statement";
    case EResponseType::Result: return "result";
    case EResponseType::Rows: return "rows";
    case EResponseType::Empty: return "acknowledgement";
    case EResponseType::Files: return "files";
  }
  return "unknown message";
}

}  // namespace vintrel::cluster::protocol
