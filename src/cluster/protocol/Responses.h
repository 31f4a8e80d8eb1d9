#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cluster/ClusterClient.h"
#include "cluster/protocol/MessageHeader.h"

namespace vintrel::cluster::protocol {

// End markers of a batch of rows.
inline constexpr std::uint64_t kRowsPart = 0xEEEEEEEEEEEEEEEEull;
inline constexpr std::uint64_t kRowsDone = 0xFFFFFFFFFFFFFFFFull;

// The decoded responses, one type per schema.
struct TFailure {
  std::uint64_t code = 0;
  std::string message;
};
struct TWelcome {
  std::uint64_t heartbeatTimeout = 0;
};
struct TNodeList {
  std::vector<TNodeInfo> nodes;
};
struct TDatabaseOpened {
  std::uint32_t id = 0;
};
struct TStatementPrepared {
  std::uint32_t databaseId = 0;
  std::uint32_t id = 0;
  std::uint64_t parameterCount = 0;
};
struct TRowsBatch {
  std::vector<std::string> columns;
  std::vector<TWireValue> cells;  // rowCount * columns.size(), row-major
  std::size_t rowCount = 0;
  bool more = false;  // ended by the PART marker: another batch follows
};
struct TAcknowledgement {};

using TResponse = std::variant<TFailure, TNodeInfo, TWelcome, TNodeList, TDatabaseOpened, TStatementPrepared,
                               TExecResult, TRowsBatch, TAcknowledgement, TDatabaseDump>;

// Each decoder takes one whole body and refuses anything that is not its
// schema (Protocol): a short body, a length or count beyond the body, an
// unknown type code, a missing end marker, bytes after the last field.
TFailure DecodeFailure(std::string_view body);
// The leader: id and address (a node that knows none answers 0 and "").
TNodeInfo DecodeServer(std::string_view body);
TWelcome DecodeWelcome(std::string_view body);
// The nodes with their roles (the node list's format 1).
TNodeList DecodeServers(std::string_view body);
TDatabaseOpened DecodeDb(std::string_view body);
TStatementPrepared DecodeStmt(std::string_view body);
TExecResult DecodeResult(std::string_view body);
TRowsBatch DecodeRows(std::string_view body);
TAcknowledgement DecodeEmpty(std::string_view body);
// The database file and its WAL, in that order.
TDatabaseDump DecodeFiles(std::string_view body);

// Any response by its header's type; an unknown type or a schema other than
// 0 is refused.
TResponse DecodeResponse(const TMessageHeader& header, std::string_view body);

}  // namespace vintrel::cluster::protocol
