// The cluster client's response decoder: whatever bytes a peer sends, the
// decoder answers a response or refuses the bytes with a Protocol error,
// reads nothing past its input, and gives back no more than the input
// holds (no length field is believed before its bytes are there).
//
// Input: a message header (one word: body size, type, schema), then the
// body; the size in the header is not checked against the body, as the
// client reads exactly the size it announces anyway.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "cluster/protocol/MessageHeader.h"
#include "cluster/protocol/Responses.h"
#include "fuzz/FuzzChecks.h"

namespace {

using namespace vintrel::cluster;
using vintrel::fuzz::Require;

// Bytes of the decoded strings: each came out of the body.
struct TStringBytes {
  std::size_t operator()(const protocol::TFailure& f) const { return f.message.size(); }
  std::size_t operator()(const TNodeInfo& n) const { return n.address.size(); }
  std::size_t operator()(const protocol::TNodeList& l) const {
    std::size_t total = 0;
    for (const TNodeInfo& n : l.nodes) total += n.address.size();
    return total;
  }
  std::size_t operator()(const protocol::TRowsBatch& b) const {
    std::size_t total = 0;
    for (const std::string& c : b.columns) total += c.size();
    for (const TWireValue& v : b.cells) total += v.bytes.size();
    return total;
  }
  std::size_t operator()(const TDatabaseDump& d) const { return d.database.size() + d.wal.size(); }
  std::size_t operator()(const auto&) const { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < protocol::kHeaderBytes) return 0;
  const protocol::TMessageHeader header = protocol::DecodeHeader(input.substr(0, protocol::kHeaderBytes));
  // The body in a buffer of its own, so a read past it is caught.
  const std::string body(input.substr(protocol::kHeaderBytes));
  protocol::TResponse response;
  try {
    response = protocol::DecodeResponse(header, body);
  } catch (const EClusterError& error) {
    Require(error.Kind() == EClusterError::EKind::Protocol, "refused as a protocol error", error.what());
    return 0;
  }
  Require(std::visit(TStringBytes{}, response) <= body.size(), "no more text than the body holds");
  if (const auto* rows = std::get_if<protocol::TRowsBatch>(&response)) {
    Require(!rows->columns.empty(), "rows have columns");
    Require(rows->cells.size() == rows->rowCount * rows->columns.size(), "a value per column per row");
    Require(rows->cells.size() * 8 <= body.size(), "every value took a word at least");
  }
  if (const auto* list = std::get_if<protocol::TNodeList>(&response)) {
    Require(list->nodes.size() * 24 <= body.size(), "every node took three words at least");
  }
  return 0;
}
