#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::cluster::protocol {

// The protocol version the client speaks, sent once as the first word.
inline constexpr std::uint64_t kProtocolVersion = 1;
inline constexpr std::size_t kWordBytes = 8;
inline constexpr std::size_t kHeaderBytes = 8;

enum class ERequestType : std::uint8_t {
  Leader = 0,
  Client = 1,
  Open = 3,
  Prepare = 4,
  Exec = 5,
  Query = 6,
  Finalize = 7,
  ExecSql = 8,
  QuerySql = 9,
  Interrupt = 10,
  Add = 12,
  Assign = 13,
  Remove = 14,
  Dump = 15,
  Cluster = 16,
  Transfer = 17,
};

enum class EResponseType : std::uint8_t {
  Failure = 0,
  Server = 1,
  Welcome = 2,
  Servers = 3,
  Db = 4,
  Stmt = 5,
  Result = 6,
  Rows = 7,
  Empty = 8,
  Files = 9,
};

// Every message starts with one word: the body's size in words, the type,
// the body's schema version and two unused bytes.
struct TMessageHeader {
  std::uint32_t bodyWords = 0;
  std::uint8_t type = 0;
  std::uint8_t schema = 0;

  std::size_t BodyBytes() const { return std::size_t{bodyWords} * kWordBytes; }
};

// The first word a client sends: the protocol version.
std::string EncodeHandshake();

std::string EncodeHeader(const TMessageHeader& header);
// Exactly kHeaderBytes bytes; the unused bytes are ignored.
TMessageHeader DecodeHeader(std::string_view word);

// A whole message: the header for `body` (already whole words), then body.
std::string FrameMessage(std::uint8_t type, std::uint8_t schema, std::string_view body);

// "rows", "failure", ...: names used in messages about a response.
const char* ResponseName(std::uint8_t type);

}  // namespace vintrel::cluster::protocol
