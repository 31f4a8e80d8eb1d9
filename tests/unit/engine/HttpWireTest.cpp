/*
 * Tests the Boost.Beast wire helpers. LimitParser sets a parser's size limits. RefusalForReadError
 * and RefusalForHead turn parse errors and unacceptable heads into a refusal status, or none.
 * ExpectsContinue decides on 100 Continue, ToHttpRequest copies the parsed request into the core's
 * type, and SerialiseReply writes a reply. Feed and Parse drive a parser as a connection's reads
 * would.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include "engine/HttpWire.h"
#include "web/Limits.h"

namespace vintrel::engine {
namespace {

namespace http = boost::beast::http;

// Gives the parser all of `bytes`, as the connection's reads would.
boost::beast::error_code Feed(TRequestParser& parser, std::string_view bytes) {
  boost::beast::error_code ec;
  // put may take only part of the bytes, so the rest is offered again until the parser is done,
  // fails or takes nothing; bytes after a complete message stay unread.
  while (!bytes.empty() && !parser.is_done()) {
    const std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec || used == 0) break;
    bytes.remove_prefix(used);
  }
  return ec;
}

// What a fresh, limited parser makes of `bytes`: the refusal of its read
// error or of the whole head, or nullopt when it takes the request.
std::optional<TRefusal> Parse(std::string_view bytes) {
  TRequestParser parser;
  LimitParser(parser);
  // A read error decides first; only a cleanly fed parser has its head judged.
  if (const auto ec = Feed(parser, bytes)) return RefusalForReadError(ec);
  return RefusalForHead(parser);
}

std::optional<int> StatusOf(const std::optional<TRefusal>& refusal) {
  return refusal ? std::optional<int>(refusal->Status) : std::nullopt;
}

// Limit errors give 431 for the head or full read buffer and 413 for the body; a bad method or
// version gives 400.
TEST(HttpWire, MapsReadErrorsToRefusals) {
  const struct {
    const char* Label;
    boost::beast::error_code Error;
    std::optional<int> Status;  // nullopt: the connection only closes
  } cases[] = {
      {"header limit", http::error::header_limit, 431},
      {"read buffer full", http::error::buffer_overflow, 431},
      {"body limit", http::error::body_limit, 413},
      {"bad method", http::error::bad_method, 400},
      {"bad version", http::error::bad_version, 400},
      {"client closed before a request", http::error::end_of_stream, std::nullopt},
      {"client closed mid-request", http::error::partial_message, std::nullopt},
      {"too slow", boost::beast::error::timeout, std::nullopt},
      {"socket error", boost::asio::error::connection_reset, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(RefusalForReadError(c.Error)), c.Status) << c.Label;
  }
}

TEST(HttpWire, ParserLimitsBecomeTheirRefusals) {
  // The X-Big value alone fills kMaxRequestHeadBytes, so with the request line and Host the head
  // is over the limit.
  const std::string longHead =
      "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(web::kMaxRequestHeadBytes, 'a') + "\r\n\r\n";
  // No body bytes follow, so the 413 must come from the declared Content-Length alone.
  const std::string bigBody = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(web::kMaxRequestBodyBytes + 1) + "\r\n\r\n";
  const struct {
    const char* Label;
    std::string Bytes;
    std::optional<int> Status;
  } cases[] = {
      {"plain request", "GET /a?b HTTP/1.1\r\nHost: x\r\n\r\n", std::nullopt},
      {"head over the limit", longHead, 431},
      {"declared body over the limit", bigBody, 413},
      {"chunked body", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
      {"garbage", "\x01\x02 / HTTP/1.1\r\n\r\n", 400},
  };
  // The chunked case is well formed yet must still be refused with 501.
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(Parse(c.Bytes)), c.Status) << c.Label;
  }
}

TEST(HttpWire, MeetsOnlyTheContinueExpectation) {
  // The expectation matches in any case and as one element of a comma list. 100 Continue is asked
  // only for HTTP/1.1 with a nonzero declared body. Any other expectation, even beside
  // 100-continue, gets 417.
  const struct {
    const char* Label;
    std::string Head;
    std::optional<int> Status;
    bool Continue;  // "100 Continue" before the body
  } cases[] = {
      {"body awaited", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", std::nullopt, true},
      {"any case, in a list", "POST / HTTP/1.1\r\nExpect: ,100-Continue \r\nContent-Length: 5\r\n\r\n", std::nullopt,
       true},
      {"no body", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n", std::nullopt, false},
      {"GET", "GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", std::nullopt, false},
      {"HTTP/1.0", "POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", std::nullopt, false},
      {"no expectation", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", std::nullopt, false},
      {"unknown expectation", "GET / HTTP/1.1\r\nExpect: 200-ok\r\n\r\n", 417, false},
      {"unknown beside continue", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nExpect: x=1\r\nContent-Length: 5\r\n\r\n",
       417, false},
      {"declared body over the limit",
       "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(web::kMaxRequestBodyBytes + 1) +
           "\r\n\r\n",
       413, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TRequestParser parser;
    LimitParser(parser);
    // A body over the limit can already fail while the head is read, so its status is taken from
    // the read-error path.
    if (const auto ec = Feed(parser, c.Head)) {
      EXPECT_EQ(StatusOf(RefusalForReadError(ec)), c.Status);
      continue;
    }
    // Only the head was fed, so the header must be complete even where the body is still awaited.
    ASSERT_TRUE(parser.is_header_done());
    EXPECT_EQ(StatusOf(RefusalForHead(parser)), c.Status);
    // ExpectsContinue is asked only of heads that were accepted.
    if (!c.Status) {
      EXPECT_EQ(ExpectsContinue(parser), c.Continue);
    }
  }
}

TEST(HttpWire, HandsTheParsedRequestToTheCore) {
  TRequestParser parser;
  LimitParser(parser);
  const std::string bytes = "POST /Login.php?x=1 HTTP/1.1\r\nHost: h\r\nX-A: 1\r\nX-A: 2\r\nContent-Length: 3\r\n\r\nabc";
  const auto ec = Feed(parser, bytes);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(parser.is_done());

  // The second argument becomes RemoteAddress.
  const web::THttpRequest request = ToHttpRequest(parser, "192.0.2.1");
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/Login.php?x=1");
  EXPECT_EQ(request.Body, "abc");
  EXPECT_EQ(request.RemoteAddress, "192.0.2.1");
  ASSERT_EQ(request.Headers.size(), 4u) << "repeated headers are kept apart, in order";
  // Index 0 is Host, so the two X-A values sit at 1 and 2.
  EXPECT_EQ(request.Headers[1].second, "1");
  EXPECT_EQ(request.Headers[2].second, "2");
}

TEST(HttpWire, SerialisesTheReplyAsGiven) {
  web::THttpReply reply;
  reply.Status = 404;
  reply.Headers = {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  reply.WriteString("gone");
  // Headers come out in their given order with repeats kept, and the body follows the blank line
  // unchanged.
  EXPECT_EQ(SerialiseReply(reply),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\ngone");

  web::THttpReply empty;
  empty.Status = 304;
  // With no headers and no body, only the status line and the empty line are written; no
  // Content-Length is added.
  EXPECT_EQ(SerialiseReply(empty), "HTTP/1.1 304 Not Modified\r\n\r\n");
}

}  // namespace
}  // namespace vintrel::engine
