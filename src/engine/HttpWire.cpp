#include "engine/HttpWire.h"

#include <cstdint>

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

std::optional<TRefusal> RefusalForHead(const TRequestParser& parser) {
  const auto& head = parser.get();
  // Our documents need no chunked bodies, and refusing them keeps the
  // parser's weaker paths out of reach.
  if (head.find(http::field::transfer_encoding) != head.end()) return TRefusal{501, "Transfer-Encoding is not supported."};
  return std::nullopt;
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
