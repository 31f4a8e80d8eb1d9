/*
 * Encodes each request the client sends as a whole framed message, header included. Each encoder
 * fills a TWireWriter with the body fields in wire order and passes it to Frame, which uses schema
 * 0 every time. Statement values go through EncodeParams, so its refusals are thrown here before
 * any byte leaves. Prepared-statement requests put the database and statement as two 32-bit halves
 * of one word. Prepare and the SQL-text requests carry the database id as a full word.
 */
#include "cluster/protocol/Requests.h"

#include "cluster/protocol/MessageHeader.h"
#include "cluster/protocol/Tuples.h"
#include "cluster/protocol/WireWriter.h"

namespace vintrel::cluster::protocol {

namespace {

// The format word of the Cluster request; format 1 includes each node's role, which DecodeServers
// reads for every node.
constexpr std::uint64_t kClusterFormatWithRoles = 1;

// FrameMessage copies the body bytes into the new message; the writer itself is left as it was.
std::string Frame(ERequestType type, TWireWriter& body) {
  return FrameMessage(static_cast<std::uint8_t>(type), 0, body.Bytes());
}

// For requests whose whole body is a single word: leader, client registration, remove, transfer
// and the node-list format.
std::string OneWord(ERequestType type, std::uint64_t value) {
  TWireWriter body;
  body.Uint64(value);
  return Frame(type, body);
}

// The two 32-bit ids fill exactly one word, so the params tuple after them starts word-aligned
// without extra padding.
std::string StatementWithValues(ERequestType type, std::uint32_t databaseId, std::uint32_t statementId,
                                const std::vector<TWireValue>& params) {
  TWireWriter body;
  body.Uint32(databaseId);
  body.Uint32(statementId);
  EncodeParams(body, params);
  return Frame(type, body);
}

// Text zero-terminates and pads the SQL, so the params tuple after it starts on a word boundary.
std::string SqlWithValues(ERequestType type, std::uint64_t databaseId, std::string_view sql,
                          const std::vector<TWireValue>& params) {
  TWireWriter body;
  body.Uint64(databaseId);
  body.Text(sql);
  EncodeParams(body, params);
  return Frame(type, body);
}

}  // namespace

std::string EncodeLeader() { return OneWord(ERequestType::Leader, 0); }

std::string EncodeClient(std::uint64_t clientId) { return OneWord(ERequestType::Client, clientId); }

// The flags word and the VFS name are fixed placeholders; the empty text still takes one word, its
// terminating zero plus seven padding bytes.
std::string EncodeOpen(std::string_view database) {
  TWireWriter body;
  body.Text(database);
  body.Uint64(0);  // flags: unused
  body.Text("");   // VFS name: unused
  return Frame(ERequestType::Open, body);
}

std::string EncodePrepare(std::uint64_t databaseId, std::string_view sql) {
  TWireWriter body;
  body.Uint64(databaseId);
  body.Text(sql);
  return Frame(ERequestType::Prepare, body);
}

std::string EncodeExec(std::uint32_t databaseId, std::uint32_t statementId, const std::vector<TWireValue>& params) {
  return StatementWithValues(ERequestType::Exec, databaseId, statementId, params);
}

std::string EncodeQuery(std::uint32_t databaseId, std::uint32_t statementId, const std::vector<TWireValue>& params) {
  return StatementWithValues(ERequestType::Query, databaseId, statementId, params);
}

std::string EncodeFinalize(std::uint32_t databaseId, std::uint32_t statementId) {
  TWireWriter body;
  body.Uint32(databaseId);
  body.Uint32(statementId);
  return Frame(ERequestType::Finalize, body);
}

std::string EncodeExecSql(std::uint64_t databaseId, std::string_view sql, const std::vector<TWireValue>& params) {
  return SqlWithValues(ERequestType::ExecSql, databaseId, sql, params);
}

std::string EncodeQuerySql(std::uint64_t databaseId, std::string_view sql, const std::vector<TWireValue>& params) {
  return SqlWithValues(ERequestType::QuerySql, databaseId, sql, params);
}

std::string EncodeAdd(std::uint64_t id, std::string_view address) {
  TWireWriter body;
  body.Uint64(id);
  body.Text(address);
  return Frame(ERequestType::Add, body);
}

std::string EncodeAssign(std::uint64_t id, ENodeRole role) {
  TWireWriter body;
  body.Uint64(id);
  // The role goes as its enum value widened to a full word.
  body.Uint64(static_cast<std::uint64_t>(role));
  return Frame(ERequestType::Assign, body);
}

std::string EncodeRemove(std::uint64_t id) { return OneWord(ERequestType::Remove, id); }

std::string EncodeDump(std::string_view database) {
  TWireWriter body;
  body.Text(database);
  return Frame(ERequestType::Dump, body);
}

std::string EncodeCluster() { return OneWord(ERequestType::Cluster, kClusterFormatWithRoles); }

std::string EncodeTransfer(std::uint64_t id) { return OneWord(ERequestType::Transfer, id); }

}  // namespace vintrel::cluster::protocol
