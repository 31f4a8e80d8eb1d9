#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/ClusterClient.h"

namespace vintrel::cluster::protocol {

// Whole request messages (header and body), ready to send. A statement's
// values go as a params tuple (see EncodeParams: more than 255 values, or a
// text with a NUL byte, are refused before anything is sent).
std::string EncodeLeader();
std::string EncodeClient(std::uint64_t clientId);
std::string EncodeOpen(std::string_view database);
std::string EncodePrepare(std::uint64_t databaseId, std::string_view sql);
std::string EncodeExec(std::uint32_t databaseId, std::uint32_t statementId, const std::vector<TWireValue>& params);
std::string EncodeQuery(std::uint32_t databaseId, std::uint32_t statementId, const std::vector<TWireValue>& params);
std::string EncodeFinalize(std::uint32_t databaseId, std::uint32_t statementId);
std::string EncodeExecSql(std::uint64_t databaseId, std::string_view sql, const std::vector<TWireValue>& params);
std::string EncodeQuerySql(std::uint64_t databaseId, std::string_view sql, const std::vector<TWireValue>& params);
std::string EncodeAdd(std::uint64_t id, std::string_view address);
std::string EncodeAssign(std::uint64_t id, ENodeRole role);
std::string EncodeRemove(std::uint64_t id);
std::string EncodeDump(std::string_view database);
// The node list in format 1 (with roles).
std::string EncodeCluster();
std::string EncodeTransfer(std::uint64_t id);

}  // namespace vintrel::cluster::protocol
