#include "engine/HttpWire.h"

#include <cstdint>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include "web/Limits.h"

namespace vintrel::engine {

namespace beast = boost::beast;
namespace http = beast::http;

void LimitParser(TRequestParser& parser) {
  parser.header_limit(static_cast<std::uint32_t>(web::kMaxRequestHeadBytes));
  parser.body_limit(web::kMaxRequestBodyBytes);
}

namespace {

// Whether every member of every Expect field is "100-continue" (true), or
// some other expectation is asked for (false); `any` tells whether there was
// a member at all.
bool OnlyContinueExpected(const http::request<http::string_body>& head, bool& any) {
  any = false;
  const auto [first, last] = head.equal_range(http::field::expect);
  for (auto field = first; field != last; ++field) {
    std::string_view rest = field->value();
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view member = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      while (!member.empty() && (member.front() == ' ' || member.front() == '\t')) member.remove_prefix(1);
      while (!member.empty() && (member.back() == ' ' || member.back() == '\t')) member.remove_suffix(1);
      if (member.empty()) continue;  // an empty list element
      if (!beast::iequals(member, "100-continue")) return false;
      any = true;
    }
  }
  return true;
}

}  // namespace

std::optional<TRefusal> RefusalForHead(const TRequestParser& parser) {
  const auto& head = parser.get();
  // Our documents need no chunked bodies, and refusing them keeps the
  // parser's weaker paths out of reach.
  if (head.find(http::field::transfer_encoding) != head.end()) return TRefusal{501, "Transfer-Encoding is not supported."};
  // An expectation that we cannot meet is refused before any body is read.
  bool anyExpectation = false;
  if (!OnlyContinueExpected(head, anyExpectation)) {
    return TRefusal{417, "Only the expectation 100-continue is supported."};
  }
  return std::nullopt;
}

bool ExpectsContinue(const TRequestParser& parser) {
  const auto& head = parser.get();
  // An HTTP/1.0 client cannot have asked for it; a request without a body
  // has nothing to hold back.
  if (head.version() < 11) return false;
  const auto declared = parser.content_length();
  if (!declared || *declared == 0) return false;
  bool anyExpectation = false;
  return OnlyContinueExpected(head, anyExpectation) && anyExpectation;
}

std::optional<TRefusal> RefusalForReadError(beast::error_code ec) {
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return TRefusal{431, "Request header fields too large."};
  }
  if (ec == http::error::body_limit) return TRefusal{413, "Request body too large."};
  if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == beast::error::timeout ||
      std::string_view(ec.category().name()) != "beast.http") {
    return std::nullopt;
  }
  return TRefusal{400, "Bad request."};
}

web::THttpRequest ToHttpRequest(TRequestParser& parser, std::string remoteAddress) {
  auto& message = parser.get();
  web::THttpRequest request;
  request.Method = std::string(message.method_string());
  request.Target = std::string(message.target());
  for (const auto& field : message) {
    request.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.Body = std::move(message.body());
  request.RemoteAddress = std::move(remoteAddress);
  return request;
}

std::string SerialiseHead(const web::THttpReply& reply) {
  const auto status = static_cast<unsigned>(reply.Status);
  const std::string_view reason = http::obsolete_reason(http::int_to_status(status));
  std::string head;
  head.reserve(512);
  head.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reason).append("\r\n");
  for (const auto& [name, value] : reply.Headers) head.append(name).append(": ").append(value).append("\r\n");
  head.append("\r\n");
  return head;
}

std::string SerialiseReply(const web::THttpReply& reply) { return SerialiseHead(reply) + reply.Body(); }

}  // namespace vintrel::engine
