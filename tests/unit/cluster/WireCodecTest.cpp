// The message codec against the documented layout: requests byte for byte,
// responses decoded from hand-written bytes, and malformed responses
// refused with a Protocol error.
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/protocol/MessageHeader.h"
#include "cluster/protocol/Requests.h"
#include "cluster/protocol/Responses.h"
#include "unit/cluster/WireBytes.h"

namespace vintrel::cluster {
namespace {

using namespace testing;
using protocol::EResponseType;
using protocol::TMessageHeader;

// The header counts whole words of the body, so a 16-byte body gives 2, while a cut body of 13
// bytes gives 1, and header and body then disagree; the schema is 0.
TMessageHeader HeaderOf(EResponseType type, const std::string& body) {
  return {static_cast<std::uint32_t>(body.size() / 8), static_cast<std::uint8_t>(type), 0};
}

// Callers take the result with std::get, so a wrong variant alternative throws
// std::bad_variant_access and fails the test.
protocol::TResponse Decode(EResponseType type, const std::string& body) {
  return protocol::DecodeResponse(HeaderOf(type, body), body);
}

// The schema is set after the header is built, so only that byte differs from a well-formed
// message. The error must be Protocol, and its text must contain from the cluster.
void ExpectProtocolError(EResponseType type, const std::string& body, std::uint8_t schema = 0) {
  try {
    TMessageHeader header = HeaderOf(type, body);
    header.schema = schema;
    protocol::DecodeResponse(header, body);
    ADD_FAILURE() << "accepted";
  } catch (const EClusterError& error) {
    EXPECT_EQ(error.Kind(), EClusterError::EKind::Protocol) << error.what();
    EXPECT_NE(std::string(error.what()).find("from the cluster"), std::string::npos) << error.what();
  }
}

// The double's bit pattern is sent as one little-endian word, so -0.0 keeps its sign bit.
std::string Double(double value) { return Word(std::bit_cast<std::uint64_t>(value)); }

// Row type codes, two to a byte, low half first, padded to whole words.
std::string RowHeader(const std::vector<std::uint8_t>& codes) {
  // There is one byte per two codes, rounded up: 8 codes take 4 bytes and 17 take 9, which Padded
  // then fills out to 8 and 16.
  std::string header((codes.size() + 1) / 2, '\0');
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Even positions fill the low four bits and odd ones the high four, so codes {3, 4} give the
    // byte 0x43.
    header[i / 2] = static_cast<char>(header[i / 2] | (codes[i] << (i % 2 == 0 ? 0 : 4)));
  }
  return Padded(header);
}

// The end and more-rows markers come from the codec's own constants, so these tests do not fix
// their values.
const std::string kDone = Word(protocol::kRowsDone);
const std::string kPart = Word(protocol::kRowsPart);

// Each encoder's bytes are compared with a message built by hand. The handshake is a bare word
// with no header. In finalize, database id 0 sits in the low four bytes of one word and statement
// id 3 in the high four, so its bytes are written out literally.
TEST(WireRequestTest, RequestsAreLaidOutAsDocumented) {
  struct TCase {
    const char* name;
    std::string encoded;
    std::string expected;
  };
  const TCase cases[] = {
      {"handshake", protocol::EncodeHandshake(), Word(1)},
      {"leader", protocol::EncodeLeader(), Message(0, Word(0))},
      {"client", protocol::EncodeClient(9), Message(1, Word(9))},
      {"open", protocol::EncodeOpen("Mydata.db3"), Message(3, Text("Mydata.db3") + Word(0) + Text(""))},
      {"prepare", protocol::EncodePrepare(0, "select 1"), Message(4, Word(0) + Text("select 1"))},
      {"finalize", protocol::EncodeFinalize(0, 3), Message(7, std::string("\0\0\0\0\3\0\0\0", 8))},
      {"exec_sql without values", protocol::EncodeExecSql(0, "begin", {}), Message(8, Word(0) + Text("begin") + Word(0))},
      {"add", protocol::EncodeAdd(2, "127.0.0.1:9002"), Message(12, Word(2) + Text("127.0.0.1:9002"))},
      {"assign", protocol::EncodeAssign(2, ENodeRole::Spare), Message(13, Word(2) + Word(2))},
      {"remove", protocol::EncodeRemove(3), Message(14, Word(3))},
      {"dump", protocol::EncodeDump("Mydata.db3"), Message(15, Text("Mydata.db3"))},
      {"cluster, format 1", protocol::EncodeCluster(), Message(16, Word(1))},
      {"transfer", protocol::EncodeTransfer(2), Message(17, Word(2))},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.encoded, c.expected) << c.name;
}

// A params tuple is a count byte and one type byte per value, so 5 values fill 6 bytes, padded to
// 8. Then come the values: an integer as a word, a float as its bits, text zero-terminated and
// padded, a blob as a length word plus padded bytes, and null as a zero word.
TEST(WireRequestTest, ValuesGoAsAParamsTupleWithOneByteTypes) {
  const std::vector<TWireValue> values = {TWireValue::Integer(-2), TWireValue::Float(0.5), TWireValue::Text("ab"),
                                          TWireValue::Blob(std::string("\0\1\2", 3)), TWireValue::Null()};
  const std::string expectedBody = Word(0) + Text("select ?1, ?2, ?3, ?4, ?5") +
                                   std::string("\x05\x01\x02\x03\x04\x05\0\0", 8) +
                                   Word(static_cast<std::uint64_t>(-2)) + Double(0.5) + Text("ab") + Word(3) +
                                   Padded(std::string("\0\1\2", 3)) + Word(0);
  EXPECT_EQ(protocol::EncodeQuerySql(0, "select ?1, ?2, ?3, ?4, ?5", values), Message(9, expectedBody));
  // EncodeExec packs database id 1 and statement id 2 as two 32-bit halves of one word, then a
  // one-value tuple.
  EXPECT_EQ(protocol::EncodeExec(1, 2, {TWireValue::Integer(5)}),
            Message(5, std::string("\1\0\0\0\2\0\0\0", 8) + std::string("\x01\x01\0\0\0\0\0\0", 8) + Word(5)));
}

// Limits are checked while encoding, so a refused request yields no bytes to send. 256 values
// overflow the one-byte count, and a NUL inside any text, value or statement is refused because
// texts are sent zero-terminated. Both are Sql errors with their own codes.
TEST(WireRequestTest, ValuesAreRefusedBeforeAnythingIsSentWhenTheEngineCannotTakeThem) {
  const std::vector<TWireValue> tooMany(256, TWireValue::Integer(1));
  const std::vector<TWireValue> withNul = {TWireValue::Text({"a\0b", 3})};
  struct TCase {
    const char* name;
    std::function<std::string()> encode;
    int code;
    const char* message;
  };
  const TCase cases[] = {
      {"256 values", [&] { return protocol::EncodeExecSql(0, "x", tooMany); }, 25,
       "at most 255 values per statement on the cluster"},
      {"a text value with a NUL", [&] { return protocol::EncodeExecSql(0, "select ?", withNul); }, 21,
       "a text with a NUL character cannot be sent to the cluster"},
      {"statement text with a NUL", [&] { return protocol::EncodeQuerySql(0, std::string("select 1\0drop", 13), {}); },
       21, "a text with a NUL character cannot be sent to the cluster"},
  };
  for (const TCase& c : cases) {
    try {
      c.encode();
      ADD_FAILURE() << c.name << ": encoded";
    } catch (const EClusterError& error) {
      EXPECT_EQ(error.Kind(), EClusterError::EKind::Sql) << c.name;
      EXPECT_EQ(error.Code(), c.code) << c.name;
      EXPECT_STREQ(error.what(), c.message) << c.name;
    }
  }
  EXPECT_NO_THROW(protocol::EncodeExecSql(0, "x", std::vector<TWireValue>(255, TWireValue::Null())));
}

TEST(WireResponseTest, SimpleResponsesDecode) {
  const auto failure = std::get<protocol::TFailure>(Decode(EResponseType::Failure, Word(1) + Text("no such table: t")));
  EXPECT_EQ(failure.code, 1u);
  EXPECT_EQ(failure.message, "no such table: t");

  const auto leader = std::get<TNodeInfo>(Decode(EResponseType::Server, Word(1) + Text("127.0.0.1:9001")));
  EXPECT_EQ(leader.id, 1u);
  EXPECT_EQ(leader.address, "127.0.0.1:9001");
  EXPECT_EQ(std::get<TNodeInfo>(Decode(EResponseType::Server, Word(0) + Text(""))).address, "");

  EXPECT_EQ(std::get<protocol::TWelcome>(Decode(EResponseType::Welcome, Word(15000))).heartbeatTimeout, 15000u);
  EXPECT_EQ(std::get<protocol::TDatabaseOpened>(Decode(EResponseType::Db, Word(0))).id, 0u);
  // The Stmt body's first word holds two 32-bit halves, and the statement id, 7, comes from the
  // upper one; the parameter count follows in the next word.
  const auto statement = std::get<protocol::TStatementPrepared>(
      Decode(EResponseType::Stmt, std::string("\0\0\0\0\7\0\0\0", 8) + Word(2)));
  EXPECT_EQ(statement.id, 7u);
  EXPECT_EQ(statement.parameterCount, 2u);
  const auto result = std::get<TExecResult>(Decode(EResponseType::Result, Word(42) + Word(3)));
  EXPECT_EQ(result.lastInsertId, 42);
  EXPECT_EQ(result.rowsAffected, 3);
  EXPECT_TRUE(std::holds_alternative<protocol::TAcknowledgement>(Decode(EResponseType::Empty, Word(0))));

  // A node list is a count word, then for each node an id word, an address text and a role word;
  // role 2 decodes as Spare, the value EncodeAssign sends for Spare.
  const auto nodes = std::get<protocol::TNodeList>(
      Decode(EResponseType::Servers, Word(2) + Word(1) + Text("a:1") + Word(0) + Word(2) + Text("b:2") + Word(2)));
  ASSERT_EQ(nodes.nodes.size(), 2u);
  EXPECT_EQ(nodes.nodes[1].id, 2u);
  EXPECT_EQ(nodes.nodes[1].address, "b:2");
  EXPECT_EQ(nodes.nodes[1].role, ENodeRole::Spare);

  // A Files body is a count, then for each file its name, a length word and that many bytes; here
  // a 16-byte page and an empty WAL.
  const std::string page(16, 'p');
  const auto dump = std::get<TDatabaseDump>(
      Decode(EResponseType::Files, Word(2) + Text("x.db") + Word(16) + page + Text("x.db-wal") + Word(0)));
  EXPECT_EQ(dump.database, page);
  EXPECT_EQ(dump.wal, "");
}

// The four-bit codes 1 to 5 and 9 to 11 cover the eight listed kinds. Unix time and boolean come
// back as Integer and ISO-8601 as Text, so callers see only the five base types. The minimum
// int64, -0.0 and a blob holding a NUL check that values survive whole.
TEST(WireResponseTest, RowsCarryEveryValueTypeWithFourBitCodes) {
  // integer, float, text, blob, null, unix time, ISO-8601, boolean
  const std::string body = Word(8) + Text("i") + Text("f") + Text("t") + Text("b") + Text("n") + Text("u") + Text("d") +
                           Text("o") + RowHeader({1, 2, 3, 4, 5, 9, 10, 11}) +
                           Word(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min())) + Double(-0.0) +
                           Text("中文") + Word(2) + Padded("\xff\0") + Word(0) + Word(1700000000) +
                           Text("2024-01-02 03:04:05") + Word(1) + kDone;
  const auto rows = std::get<protocol::TRowsBatch>(Decode(EResponseType::Rows, body));
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"i", "f", "t", "b", "n", "u", "d", "o"}));
  ASSERT_EQ(rows.rowCount, 1u);
  ASSERT_EQ(rows.cells.size(), 8u);
  EXPECT_FALSE(rows.more);
  EXPECT_EQ(rows.cells[0].integer, std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(std::signbit(rows.cells[1].real));
  EXPECT_EQ(rows.cells[2].bytes, "中文");
  EXPECT_EQ(rows.cells[3].type, TWireValue::EType::Blob);
  EXPECT_EQ(rows.cells[3].bytes, std::string("\xff\0", 2));
  EXPECT_EQ(rows.cells[4].type, TWireValue::EType::Null);
  EXPECT_EQ(rows.cells[5].type, TWireValue::EType::Integer);
  EXPECT_EQ(rows.cells[5].integer, 1700000000);
  EXPECT_EQ(rows.cells[6].type, TWireValue::EType::Text);
  EXPECT_EQ(rows.cells[6].bytes, "2024-01-02 03:04:05");
  EXPECT_EQ(rows.cells[7].type, TWireValue::EType::Integer);
  EXPECT_EQ(rows.cells[7].integer, 1);

  // The engine sends a NULL in a date column as an empty date.
  const auto nullDate =
      std::get<protocol::TRowsBatch>(Decode(EResponseType::Rows, Word(1) + Text("d") + RowHeader({10}) + Text("") + kDone));
  EXPECT_EQ(nullDate.cells.at(0).type, TWireValue::EType::Null);
}

TEST(WireResponseTest, RowsOfManyColumnsAndBatchesThatContinue) {
  // 17 columns take a header of two words; the engine leaves the padding
  // of a row header as its buffer held it, so the bytes there do not count.
  std::string body = Word(17);
  std::vector<std::uint8_t> codes(17, 1);
  for (int i = 0; i < 17; ++i) body += Text("c" + std::to_string(i));
  for (int row = 0; row < 2; ++row) {
    std::string header = RowHeader(codes);
    // 17 codes fill 9 of the header's 16 bytes, so its last byte is padding; junk there must not
    // change the decoded row.
    header.back() = '\x5a';
    body += header;
    // Cell values are row*100+i, so the final cell, row 1 column 16, must read 116.
    for (int i = 0; i < 17; ++i) body += Word(static_cast<std::uint64_t>(row * 100 + i));
  }
  body += kPart;
  const auto rows = std::get<protocol::TRowsBatch>(Decode(EResponseType::Rows, body));
  EXPECT_EQ(rows.rowCount, 2u);
  EXPECT_TRUE(rows.more);
  ASSERT_EQ(rows.cells.size(), 34u);
  EXPECT_EQ(rows.cells[33].integer, 116);

  // A column list with no rows before the end marker decodes as zero rows, unlike zero columns,
  // which is refused below.
  const auto empty = std::get<protocol::TRowsBatch>(Decode(EResponseType::Rows, Word(1) + Text("x") + kDone));
  EXPECT_EQ(empty.rowCount, 0u);
  EXPECT_EQ(empty.columns.size(), 1u);
}

// Every prefix of each valid body, from empty to one byte short, must give Protocol, never a
// partial result; the 16-byte Result body alone gives 16 cuts.
TEST(WireResponseTest, EveryCutOfAValidResponseIsRefused) {
  const std::pair<EResponseType, std::string> valid[] = {
      {EResponseType::Rows, Word(2) + Text("a") + Text("b") + RowHeader({3, 4}) + Text("xyz") + Word(9) +
                                Padded("123456789") + kDone},
      {EResponseType::Failure, Word(1) + Text("a long enough message")},
      {EResponseType::Servers, Word(1) + Word(1) + Text("127.0.0.1:9001") + Word(0)},
      {EResponseType::Files, Word(2) + Text("d") + Word(8) + Word(7) + Text("d-wal") + Word(8) + Word(6)},
      {EResponseType::Result, Word(1) + Word(1)},
  };
  for (const auto& [type, body] : valid) {
    EXPECT_NO_THROW(Decode(type, body));
    for (std::size_t size = 0; size < body.size(); ++size) {
      SCOPED_TRACE(protocol::ResponseName(static_cast<std::uint8_t>(type)) + std::string(" cut at ") +
                   std::to_string(size));
      // A cut inside a word leaves body bytes past what HeaderOf declares, so both mismatched and
      // word-aligned truncations are covered.
      ExpectProtocolError(type, body.substr(0, size));
    }
  }
}

// Each body breaks one rule: a count larger than the bytes left (2^40 columns, 2^60 nodes, an
// all-ones blob length, a 2^30-byte file), a value type code of 0 or 7, role 3, a text with no
// zero, trailing bytes, a missing or early end marker, a single file, or response type 42.
TEST(WireResponseTest, GarbageIsRefused) {
  const std::pair<const char*, std::pair<EResponseType, std::string>> cases[] = {
      {"text without its zero", {EResponseType::Failure, Word(1) + "abcdefgh"}},
      {"bytes after the last field", {EResponseType::Result, Word(1) + Word(1) + Word(0)}},
      {"no columns", {EResponseType::Rows, Word(0) + kDone}},
      {"more columns than bytes", {EResponseType::Rows, Word(1ull << 40) + Text("a") + kDone}},
      {"unknown value type", {EResponseType::Rows, Word(1) + Text("a") + RowHeader({7}) + Word(0) + kDone}},
      {"type code 0", {EResponseType::Rows, Word(1) + Text("a") + RowHeader({0}) + Word(0) + kDone}},
      {"rows without an end marker", {EResponseType::Rows, Word(1) + Text("a") + RowHeader({1}) + Word(3)}},
      {"rows after the end marker", {EResponseType::Rows, Word(1) + Text("a") + kDone + RowHeader({1}) + Word(3)}},
      {"a blob longer than the message",
       {EResponseType::Rows, Word(1) + Text("a") + RowHeader({4}) + Word(~0ull) + Word(0) + kDone}},
      {"more nodes than bytes", {EResponseType::Servers, Word(1ull << 60) + Word(1) + Text("a:1") + Word(0)}},
      {"unknown role", {EResponseType::Servers, Word(1) + Word(1) + Text("a:1") + Word(3)}},
      {"one file", {EResponseType::Files, Word(1) + Text("d") + Word(0)}},
      {"a file longer than the message", {EResponseType::Files, Word(2) + Text("d") + Word(1u << 30) + Word(0)}},
      {"unknown response type", {static_cast<EResponseType>(42), Word(0)}},
  };
  for (const auto& [name, response] : cases) {
    SCOPED_TRACE(name);
    ExpectProtocolError(response.first, response.second);
  }
  // A well-formed Result body is still refused when its header carries schema 1, so the schema
  // byte is checked.
  SCOPED_TRACE("schema 1");
  ExpectProtocolError(EResponseType::Result, Word(1) + Word(1), 1);
}

// The body length is 258 words, which needs two bytes, 2 and then 1, so the decoder must read
// beyond the low byte; the body is 258*8 = 2064 bytes. A five-byte input is shorter than the
// eight-byte header and throws.
TEST(WireResponseTest, HeaderGivesTheBodySizeInWords) {
  const TMessageHeader header = protocol::DecodeHeader(Header(258 * 8, 7));
  EXPECT_EQ(header.bodyWords, 258u);
  EXPECT_EQ(header.BodyBytes(), 258u * 8);
  EXPECT_EQ(header.type, 7);
  EXPECT_THROW(protocol::DecodeHeader("short"), EClusterError);
}

}  // namespace
}  // namespace vintrel::cluster
