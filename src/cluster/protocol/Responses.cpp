/*
 * Decodes each response body into its struct, and through DecodeResponse into the TResponse
 * alternative chosen by the header's type. Every decoder reads its fields in order through a
 * TWireReader and finishes with ExpectEnd. As a result, a body that is short, too long, or
 * announces counts beyond its size becomes a Protocol error, never a partial result. A rows body
 * holds column names and then row tuples up to an end marker, and the kind of marker tells the
 * caller whether another batch follows.
 */
#include "cluster/protocol/Responses.h"

#include <string>

#include "cluster/protocol/Tuples.h"
#include "cluster/protocol/WireReader.h"

namespace vintrel::cluster::protocol {

namespace {

// Every node takes at least three words (id, address, role); a count beyond
// what the body can hold is refused before anything is reserved for it.
constexpr std::size_t kMinNodeBytes = 3 * kWordBytes;

// Only codes 0 to 2 are known; any other word makes the message malformed, and Fail does not
// return, so the function never falls off its end.
ENodeRole RoleOf(TWireReader& reader) {
  const std::uint64_t code = reader.Uint64();
  switch (code) {
    case 0: return ENodeRole::Voter;
    case 1: return ENodeRole::Standby;
    case 2: return ENodeRole::Spare;
  }
  reader.Fail("unknown node role " + std::to_string(code));
}

}  // namespace

TFailure DecodeFailure(std::string_view body) {
  TWireReader reader(body, "failure");
  TFailure failure;
  failure.code = reader.Uint64();
  failure.message = reader.Text();
  reader.ExpectEnd();
  return failure;
}

TNodeInfo DecodeServer(std::string_view body) {
  TWireReader reader(body, "leader");
  TNodeInfo node;
  node.id = reader.Uint64();
  node.address = reader.Text();
  reader.ExpectEnd();
  return node;
}

TWelcome DecodeWelcome(std::string_view body) {
  TWireReader reader(body, "welcome");
  TWelcome welcome{reader.Uint64()};
  reader.ExpectEnd();
  return welcome;
}

TNodeList DecodeServers(std::string_view body) {
  TWireReader reader(body, "node list");
  const std::uint64_t count = reader.Uint64();
  // Dividing the remaining bytes instead of multiplying the count cannot overflow. Example: 48
  // bytes left allow at most 2 nodes, so a count of 3 is refused before anything is reserved.
  if (count > reader.Remaining() / kMinNodeBytes) reader.Fail("more nodes than the message holds");
  TNodeList list;
  list.nodes.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    TNodeInfo node;
    node.id = reader.Uint64();
    node.address = reader.Text();
    node.role = RoleOf(reader);
    list.nodes.push_back(std::move(node));
  }
  reader.ExpectEnd();
  return list;
}

TDatabaseOpened DecodeDb(std::string_view body) {
  TWireReader reader(body, "database");
  // The id is the first 32-bit half of the word; the second half is read only to consume it, so
  // ExpectEnd sees an empty rest.
  TDatabaseOpened opened{reader.Uint32()};
  reader.Uint32();
  reader.ExpectEnd();
  return opened;
}

TStatementPrepared DecodeStmt(std::string_view body) {
  TWireReader reader(body, "statement");
  TStatementPrepared prepared;
  prepared.databaseId = reader.Uint32();
  prepared.id = reader.Uint32();
  prepared.parameterCount = reader.Uint64();
  reader.ExpectEnd();
  return prepared;
}

TExecResult DecodeResult(std::string_view body) {
  TWireReader reader(body, "result");
  TExecResult result;
  result.lastInsertId = reader.Int64();
  result.rowsAffected = reader.Int64();
  reader.ExpectEnd();
  return result;
}

TRowsBatch DecodeRows(std::string_view body) {
  TWireReader reader(body, "rows");
  const std::uint64_t columnCount = reader.Uint64();
  // A row of no columns would take no bytes, and a batch of them would never
  // end; every name takes at least a word.
  if (columnCount == 0) reader.Fail("no columns");
  // Each column name takes at least one word (its zero and padding), so the remaining words bound
  // the count before reserve.
  if (columnCount > reader.Remaining() / kWordBytes) reader.Fail("more columns than the message holds");
  TRowsBatch batch;
  batch.columns.reserve(static_cast<std::size_t>(columnCount));
  for (std::uint64_t i = 0; i < columnCount; ++i) batch.columns.push_back(reader.Text());
  for (;;) {
    // A row's first word holds type codes of 1 to 11 in each half byte; the
    // markers (all 0xE or all 0xF) cannot be one.
    const std::uint64_t next = reader.PeekUint64();
    // The marker word is consumed and decides more. A body that ends before either marker fails
    // inside PeekUint64 as a message ending inside a field.
    if (next == kRowsDone || next == kRowsPart) {
      reader.Uint64();
      batch.more = next == kRowsPart;
      break;
    }
    // DecodeRow appends the cells row-major, so row r, column c is cells[r * columns + c].
    DecodeRow(reader, batch.columns.size(), batch.cells);
    ++batch.rowCount;
  }
  reader.ExpectEnd();
  return batch;
}

TAcknowledgement DecodeEmpty(std::string_view body) {
  TWireReader reader(body, "acknowledgement");
  // The body is one word whose value is read only to consume it.
  reader.Uint64();
  reader.ExpectEnd();
  return {};
}

TDatabaseDump DecodeFiles(std::string_view body) {
  TWireReader reader(body, "files");
  // Exactly two files are accepted, stored in order as database then WAL; each file's name is read
  // and discarded.
  if (reader.Uint64() != 2) reader.Fail("not the database and its WAL");
  TDatabaseDump dump;
  for (std::string* file : {&dump.database, &dump.wal}) {
    reader.Text();  // the file's name
    const std::uint64_t size = reader.Uint64();
    // The size is checked against the remaining bytes before the cast and copy, so an announced
    // size larger than the body allocates nothing.
    if (size > reader.Remaining()) reader.Fail("a file longer than the message");
    *file = std::string(reader.Bytes(static_cast<std::size_t>(size)));
  }
  reader.ExpectEnd();
  return dump;
}

TResponse DecodeResponse(const TMessageHeader& header, std::string_view body) {
  // Only schema 0 is understood for any type; ResponseName gives the error a name even when the
  // type itself is unknown.
  if (header.schema != 0) {
    ThrowMalformed(ResponseName(header.type), "unknown schema version " + std::to_string(header.schema));
  }
  switch (static_cast<EResponseType>(header.type)) {
    case EResponseType::Failure: return DecodeFailure(body);
    case EResponseType::Server: return DecodeServer(body);
    case EResponseType::Welcome: return DecodeWelcome(body);
    case EResponseType::Servers: return DecodeServers(body);
    case EResponseType::Db: return DecodeDb(body);
    case EResponseType::Stmt: return DecodeStmt(body);
    case EResponseType::Result: return DecodeResult(body);
    case EResponseType::Rows: return DecodeRows(body);
    case EResponseType::Empty: return DecodeEmpty(body);
    case EResponseType::Files: return DecodeFiles(body);
  }
  // Reached for a type code outside the enum's cases; ThrowMalformed does not return.
  ThrowMalformed("message", "unknown response type " + std::to_string(header.type));
}

}  // namespace vintrel::cluster::protocol
