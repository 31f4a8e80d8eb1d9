#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "web/HttpReply.h"
#include "web/HttpRequest.h"

namespace vintrel::engine {

// HTTP on the wire, shared by the connections and the socket-free exchange:
// the parser with its limits, the parsed request as the core takes it, the
// replies to requests that cannot be served, and the reply's bytes.
// Thread safety: pure functions; any thread.

using TRequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// A request refused before it reaches the core.
struct TRefusal {
  int Status = 400;
  std::string_view Message;
};

// Applies the head and body limits to a fresh parser.
void LimitParser(TRequestParser& parser);
// A whole head that we refuse to serve (any Transfer-Encoding, an
// expectation other than 100-continue), or nullopt.
std::optional<TRefusal> RefusalForHead(const TRequestParser& parser);
// The accepted head of an HTTP/1.1 request that declares a body asks for
// "100 Continue" before the client sends that body.
bool ExpectsContinue(const TRequestParser& parser);
// The interim reply that lets such a client send its body.
inline constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";
// The answer to a failed read: a refusal, or nullopt when the client went
// away or was too slow and the connection is only closed.
std::optional<TRefusal> RefusalForReadError(boost::beast::error_code ec);
// The parsed request as the core takes it; the body is moved out.
web::THttpRequest ToHttpRequest(TRequestParser& parser, std::string remoteAddress);
// The completed reply's status line and header lines, up to the blank line
// that ends them; the body follows it on the wire.
std::string SerialiseHead(const web::THttpReply& reply);
// The completed reply as it goes on the wire: head and body.
std::string SerialiseReply(const web::THttpReply& reply);

}  // namespace vintrel::engine
